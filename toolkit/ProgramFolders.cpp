#include "toolkit/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace spindrel::ui {

namespace {

std::optional<ProgramFolders>& chosen() {
    static std::optional<ProgramFolders> folders;
    return folders;
}

// The window program prints its help before any application object exists.
QString executableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

ProgramFolders ProgramFoldersFor(const QString& executableFolder, const QString& userDataFolder) {
    const QString beside = executableFolder + u'/' + TemplateFileName;
    if (QFileInfo(beside).isFile())
        return {false, executableFolder, beside};
    const QString dataFolder =
        QDir::cleanPath(executableFolder + u'/' + QStringLiteral(SPINDREL_BIN_TO_DATA_FOLDER));
    return {true, QDir::cleanPath(userDataFolder + QStringLiteral("/spindrel")),
            dataFolder + u'/' + TemplateFileName};
}

const ProgramFolders& RunningProgramFolders() {
    std::optional<ProgramFolders>& folders = chosen();
    if (!folders)
        folders = ProgramFoldersFor(executableFolder(), QStandardPaths::writableLocation(
                                                            QStandardPaths::GenericDataLocation));
    return *folders;
}

void DescribeProgramFoldersAs(const ProgramFolders& folders) {
    chosen() = folders;
}

QString SearchFolderInUse() {
    const ProgramFolders& folders = RunningProgramFolders();
    if (folders.installed)
        QDir().mkpath(folders.searchFolder);
    return folders.searchFolder;
}

QString SearchFolderWords(const ProgramFolders& folders) {
    return folders.installed ? QStringLiteral("your folder of searches")
                             : QStringLiteral("the program folder");
}

QString SearchFolderRule() {
    return QStringLiteral("Installed, the programs keep searches in $XDG_DATA_HOME/spindrel\n"
                          "(~/.local/share/spindrel by default), made on first use; run from\n"
                          "their build folder, beside the program.");
}

} // namespace spindrel::ui
