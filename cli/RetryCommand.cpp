/*
 * Makes the failed visits of a search unvisited again and says on standard output how many there
 * were. The search file is open only inside the try block; the count and whether records exist are
 * carried out of it, so the wording is chosen once the file object is gone. A Failure on the way
 * ends in SearchUnusable, whose exit status is returned.
 */
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/SearchLocation.h"
#include "failure/Failure.h"
#include "search/SearchFile.h"
#include "search/VisitReasons.h"
#include "store/Connection.h"
#include "toolkit/Toolkit.h"

namespace spindrel::cli {

int RetrySearch(const RetryCommand& command) {
    ConsoleToolkit toolkit;
    const QString programFolder = toolkit.programFolder();
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, programFolder));
    qint64 reset = 0;
    bool hasRecords = false;
    try {
        search::SearchFile file;
        // As a run: refused while another run of the search is in progress.
        file.open(searchFile, store::OpenMode::Run);
        // Kept apart from the count, because a reset of 0 can also mean that no record matched the
        // reason and status.
        hasRecords = file.hasVisitRecords();
        reset = file.retryFailedVisits(command.reason, command.status);
    } catch (const Failure& failure) {
        static_cast<ui::Toolkit&>(toolkit).messageBox(QStringLiteral("Retry: ") +
                                                      failure.description());
        return SearchUnusable(failure.description(), command.search, searchFile, command.folder,
                              programFolder);
    }
    if (!hasRecords) {
        WriteOut(QStringLiteral("0 links are unvisited again: the search holds no records of "
                                "visits yet (a run keeps them)\n"));
        return ExitSuccess;
    }
    QString which = QStringLiteral("failed");
    // A status of 0 means that none was singled out: the HTTP reason then gets the general
    // wording, while with 404 it goes to ReasonLabel. An empty reason leaves plain "failed".
    if (command.reason == search::reason::HttpStatus && command.status == 0)
        which = QStringLiteral("failed with an HTTP status");
    else if (!command.reason.isEmpty())
        which =
            QStringLiteral("failed (%1)").arg(search::ReasonLabel(command.reason, command.status));
    WriteOut(QStringLiteral("%1 %2 that %3 %4 unvisited again; run the search to fetch %5 "
                            "again\n")
                 .arg(QString::number(reset),
                      reset == 1 ? QStringLiteral("link") : QStringLiteral("links"), which,
                      reset == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                      reset == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    return ExitSuccess;
}

} // namespace spindrel::cli
