#pragma once

#include <QString>

namespace spindrel::ui {

// Where the programs keep their searches and find the template every new search is copied
// from. Run from the build tree, the template lies beside the executable and the searches are
// kept there too; installed, the template lies in the shared data folder and each user keeps
// searches in a folder of their own.
struct ProgramFolders {
    bool installed = false;
    QString searchFolder;
    QString templateFile;
};

// The template's file name, beside the program in the build tree and in the data folder
// when installed.
inline const QString TemplateFileName = QStringLiteral("template.mdb");

// Decides the folders of a program whose executable lies in executableFolder: with the template
// beside it, that folder; otherwise the installed layout, with the template in the data folder
// relative to the executable's folder and the searches in userDataFolder/spindrel.
ProgramFolders ProgramFoldersFor(const QString& executableFolder, const QString& userDataFolder);

// The folders of the running program, decided once: the user's data folder is
// $XDG_DATA_HOME (~/.local/share by default).
const ProgramFolders& RunningProgramFolders();

// From here on RunningProgramFolders gives folders instead. Lets the help pages describe the
// installed program from the build tree.
void DescribeProgramFoldersAs(const ProgramFolders& folders);

// The running program's folder of searches, made when it does not exist yet (installed, a
// user's first search makes it).
QString SearchFolderInUse();

// How the help and the messages name the folder of searches: "the program folder" in the
// build tree, "your folder of searches" installed.
QString SearchFolderWords(const ProgramFolders& folders);

// Where the searches are kept, in one sentence for the programs' help, in lines that fit the
// window program's help.
QString SearchFolderRule();

} // namespace spindrel::ui
