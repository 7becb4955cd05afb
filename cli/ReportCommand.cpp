/*
 * Prints the report of a stored search: the command gives the file, a reader is opened on it, and
 * the rows pass through one ReportOutput. A Failure on the way drops the pending text and ends in
 * SearchUnusable's status.
 */
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/ReportFormats.h"
#include "cli/SearchLocation.h"
#include "failure/Failure.h"
#include "search/ReportQuery.h"
#include "toolkit/Toolkit.h"

#include <QFileInfo>

namespace spindrel::cli {

int ReportSearch(const ReportCommand& command) {
    ConsoleToolkit toolkit;
    const QString programFolder = toolkit.programFolder();
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, programFolder));
    ReportOutput out;
    QString failure;
    // Opening and reading share one try, so a Failure from either is handled alike.
    try {
        search::ReportReader report(searchFile, ChoiceFor(command));
        WriteReport(report, command, QFileInfo(searchFile).completeBaseName(), out);
    } catch (const Failure& failed) {
        // A report that fails before its rows writes nothing; one that fails midway ends there.
        failure = failed.description();
        out.giveUp();
        static_cast<ui::Toolkit&>(toolkit).messageBox(QStringLiteral("Report: ") + failure);
    }
    if (!failure.isEmpty()) {
        return SearchUnusable(failure, command.search, searchFile, command.folder, programFolder);
    }
    // Writes the last rows, which rowDone held back below its threshold.
    out.finish();
    return ExitSuccess;
}

} // namespace spindrel::cli
