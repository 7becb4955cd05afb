#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/ReportFormats.h"
#include "cli/SearchLocation.h"
#include "search/ReportQuery.h"

namespace spindrel::cli {

int ReportSearch(const ReportCommand& command) {
    ConsoleToolkit toolkit;
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, toolkit.programFolder()));
    const search::ReportListing listing = search::ListReport(searchFile, toolkit);
    // The file was let go before anything is written.
    if (!listing.failure.isEmpty()) {
        FlushOut();
        WriteError(listing.failure);
        return ExitUnusable;
    }
    WriteOut(FormatReport(listing.rows, command.format));
    return ExitSuccess;
}

} // namespace spindrel::cli
