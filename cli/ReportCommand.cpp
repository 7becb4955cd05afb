#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/ReportFormats.h"
#include "cli/SearchLocation.h"
#include "search/ReportQuery.h"

#include <QFileInfo>

namespace spindrel::cli {

int ReportSearch(const ReportCommand& command) {
    ConsoleToolkit toolkit;
    const QString programFolder = toolkit.programFolder();
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, programFolder));
    const search::ReportListing listing = search::ListReport(searchFile, toolkit);
    // The file was let go before anything is written.
    if (!listing.failure.isEmpty()) {
        WriteReasonOnError(listing.failure);
        if (!QFileInfo::exists(searchFile))
            WriteError(
                MissingSearchAdvice(command.search, searchFile, command.folder, programFolder));
        return ExitUnusable;
    }
    WriteOut(FormatReport(listing.rows, command.format));
    return ExitSuccess;
}

} // namespace spindrel::cli
