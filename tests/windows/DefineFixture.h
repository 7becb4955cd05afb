#pragma once

#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"
#include "windows/KeywordDialog.h"
#include "windows/NewSearchDialog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace spindrel::test {

inline std::vector<QString> itemsOf(const QListWidget& list) {
    std::vector<QString> items;
    for (int row = 0; row < list.count(); ++row)
        items.push_back(list.item(row)->text());
    return items;
}

// Every file in the folder, hidden ones included, sorted by name.
inline QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Lets windows closed with their close box be discarded now.
inline void discardClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types a keyword and a priority into the keyword window shown modally, and presses OK.
inline void typeKeyword(QWidget& window, const QString& keyword, const QString& priority) {
    auto& dialog = dynamic_cast<KeywordDialog&>(window);
    QTest::keyClicks(dialog.txtkeyword, keyword);
    dialog.txtPriority->clear();
    QTest::keyClicks(dialog.txtPriority, priority);
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
}

// A shown new-search window in a temporary program folder, with helpers that go through its
// buttons the way a user does.
class NewSearchFixture : public ::testing::Test {
protected:
    NewSearchFixture() : window(new NewSearchDialog(&owner)) { window->show(); }

    ui::ScriptedToolkit& toolkit() { return folder.toolkit(); }

    void addURL(const QString& typed) {
        toolkit().answerInput(typed);
        QTest::mouseClick(window->cmdEnterURL, Qt::LeftButton);
    }
    void addKeyword(const QString& keyword, const QString& priority) {
        toolkit().actInModal([=](QWidget& dialog) { typeKeyword(dialog, keyword, priority); });
        QTest::mouseClick(window->cmdEnterKeyword, Qt::LeftButton);
    }
    void setName(const QString& name) {
        window->txtSearchName->clear();
        QTest::keyClicks(window->txtSearchName, name);
    }
    void save() { QTest::mouseClick(window->cmdSave, Qt::LeftButton); }

    ProgramFolder folder;
    QWidget owner; // owns the windows, so they go before the program folder
    QPointer<NewSearchDialog> window;
};

} // namespace spindrel::test
