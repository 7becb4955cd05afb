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
    // The rows go out as they are read, a piece at a time, so that no report is held whole;
    // a search that cannot be read fails before its first row.
    ReportWriter writer(command.format);
    QString pending = writer.begin();
    const QString failure =
        search::StreamReport(searchFile, toolkit, [&](const search::ReportRow& row) {
            writer.append(pending, row);
            if (pending.size() >= 32 * 1024) {
                WriteOut(pending);
                pending.clear();
            }
        });
    if (!failure.isEmpty()) {
        WriteReasonOnError(failure);
        if (!QFileInfo::exists(searchFile))
            WriteError(
                MissingSearchAdvice(command.search, searchFile, command.folder, programFolder));
        return ExitUnusable;
    }
    WriteOut(pending + writer.end());
    return ExitSuccess;
}

} // namespace spindrel::cli
