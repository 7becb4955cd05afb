// Open Search's dialog names the program's searches and never lists the template that every
// new search is copied from: opened and run as a search, it would hand its rows to every later
// search.
#include "tests/support/ProgramFolder.h"
#include "windows/MainWindow.h"
#include "windows/QtToolkit.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace spindrel;

namespace {

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// What the shown dialog lists in folder, once its model has read the folder.
QStringList listedIn(QFileDialog& dialog, const QString& folder) {
    auto* files = dialog.findChild<QFileSystemModel*>();
    QAbstractProxyModel* proxy = dialog.proxyModel();
    if (files == nullptr || proxy == nullptr) {
        ADD_FAILURE() << "the dialog has no model of files that leaves some out";
        return {};
    }
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(folder);
    const QModelIndex root = files->index(folder);
    const auto read = [&] {
        for (const QList<QVariant>& signal : loaded)
            if (QDir::cleanPath(signal.value(0).toString()) == QDir::cleanPath(folder))
                return true;
        return false;
    };
    files->fetchMore(root);
    while (!read()) {
        if (!loaded.wait(30000)) {
            ADD_FAILURE() << "the folder was never read";
            return {};
        }
    }
    QStringList names;
    const QModelIndex shownRoot = proxy->mapFromSource(root);
    for (int row = 0; row < proxy->rowCount(shownRoot); ++row)
        names << proxy->index(row, 0, shownRoot).data().toString();
    names.sort();
    return names;
}

} // namespace

TEST(OpenDialog, OpenSearchAsksForSpindrelSearchesInTheProgramFolderWithoutTheTemplate) {
    test::ProgramFolder folder;
    MainWindow window;
    window.openSearchButton->click();
    ASSERT_EQ(folder.toolkit().openDialogs().size(), 1u);
    const ui::RecordedOpenDialog& asked = folder.toolkit().openDialogs()[0];
    EXPECT_EQ(asked.filter, QStringLiteral("Spindrel searches | *.mdb"));
    EXPECT_EQ(asked.initialFolder, folder.path());
    EXPECT_EQ(asked.hiddenNames, QStringList{QStringLiteral("template.mdb")});
}

TEST(OpenDialog, TheDialogListsTheSearchesButNotTheTemplateInAnyFolder) {
    test::ProgramFolder folder; // holds template.mdb
    touch(folder.file(QStringLiteral("cats.mdb")));
    touch(folder.file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("older")));
    touch(folder.file(QStringLiteral("older/template.mdb")));
    touch(folder.file(QStringLiteral("older/dogs.mdb")));

    const auto dialog = ui::makeOpenDialog(QStringLiteral("Spindrel searches | *.mdb"),
                                           folder.path(), {QStringLiteral("template.mdb")});
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Spindrel searches (*.mdb)")});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->show();
    EXPECT_EQ(listedIn(*dialog, folder.path()),
              (QStringList{QStringLiteral("cats.mdb"), QStringLiteral("older")}));
    EXPECT_EQ(listedIn(*dialog, folder.file(QStringLiteral("older"))),
              QStringList{QStringLiteral("dogs.mdb")});
}
