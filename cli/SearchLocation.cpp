/*
 * Works out which file a SEARCH argument means, and what to tell the user when that file cannot be
 * used. A slash in the argument decides: with one it is a path, without one a name looked up in
 * the folder that SearchFolder gives. MissingSearchAdvice makes the same distinction as
 * SearchFileFor, so the advice fits the place that was looked in.
 */
#include "cli/SearchLocation.h"

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "search/SearchDatabase.h"
#include "toolkit/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace spindrel::cli {

namespace {

const QString Extension = QStringLiteral(".mdb");

// The word as a shell would need it typed.
QString shellWord(const QString& word) {
    // An empty word does not match either, and comes out as '' so that it still counts as an
    // argument.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@%+=,-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: it's becomes 'it'\''s'.
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// name and folder go in as they are: callers pass them through shellWord first, unless they are
// placeholders such as NAME.
QString newCommand(const QString& name, const QString& folder) {
    QString command = QCoreApplication::applicationName() + QStringLiteral(" new ") + name +
                      QStringLiteral(" --url URL --keyword WORD");
    if (!folder.isEmpty())
        command += QStringLiteral(" --folder ") + folder;
    return u'"' + command + u'"';
}

} // namespace

QString SearchFolder(const QString& folderOption, const QString& programFolder) {
    if (folderOption.isEmpty())
        return programFolder;
    return QDir::cleanPath(QDir(folderOption).absolutePath());
}

bool IsSearchPath(const QString& search) {
    return search.contains(u'/');
}

// One ending at most is taken off: "cats.mdb.mdb" means the search "cats.mdb".
QString SearchName(const QString& given) {
    if (given.endsWith(Extension, Qt::CaseInsensitive))
        return given.chopped(Extension.size());
    return given;
}

// A path gets no ending added: "./cats" is the file cats, not cats.mdb.
QString SearchFileFor(const QString& search, const QString& folder) {
    if (IsSearchPath(search))
        return QFileInfo(search).absoluteFilePath();
    return search::SearchPath(folder, SearchName(search));
}

QString MissingSearchAdvice(const QString& search, const QString& searchFile,
                            const QString& folderOption, const QString& programFolder) {
    if (IsSearchPath(search))
        return QStringLiteral("there is no file %1; a new search is made with %2")
            .arg(searchFile, newCommand(QStringLiteral("NAME"), QStringLiteral("DIR")));
    const QString name = shellWord(SearchName(search));
    if (!folderOption.isEmpty()) {
        // Made absolute as for the lookup; the sentence shows it plain, the command quoted for a
        // shell.
        const QString folder = SearchFolder(folderOption, programFolder);
        return QStringLiteral("no search named %1 in %2; make it with %3")
            .arg(name, folder, newCommand(name, shellWord(folder)));
    }
    QString advice =
        QStringLiteral("no search named %1 in %2 %3; make it with %4, or name the folder that "
                       "holds it with --folder DIR")
            .arg(name, ui::SearchFolderWords(ui::RunningProgramFolders()), programFolder,
                 newCommand(name, {}));
    // A search file in the current folder is taken only as a path.
    const QString here = SearchName(search) + Extension;
    // The relative name is looked up in the current folder, and a directory of that name does not
    // count.
    if (QFileInfo(here).isFile())
        advice += QStringLiteral(" (the file %1 in the current folder is named ./%1)").arg(here);
    return advice;
}

// The advice is added only when the file is absent; for a file that exists, the reason stands
// alone.
int SearchUnusable(const QString& reason, const QString& search, const QString& searchFile,
                   const QString& folderOption, const QString& programFolder) {
    WriteReasonOnError(reason);
    if (!QFileInfo::exists(searchFile))
        WriteError(MissingSearchAdvice(search, searchFile, folderOption, programFolder));
    return ExitUnusable;
}

} // namespace spindrel::cli
