#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/ReportFormats.h"
#include "cli/SearchLocation.h"
#include "search/ReportQuery.h"
#include "store/Failure.h"
#include "toolkit/Toolkit.h"

#include <QFileInfo>

namespace spindrel::cli {

int ReportSearch(const ReportCommand& command) {
    ConsoleToolkit toolkit;
    const QString programFolder = toolkit.programFolder();
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, programFolder));
    search::SearchReport report;
    QString failure;
    try {
        report = search::ReadSearchReport(searchFile);
    } catch (const store::Failure& failed) {
        // A partly read report would mislead.
        failure = failed.description();
        static_cast<ui::Toolkit&>(toolkit).messageBox(QStringLiteral("Report: ") + failure);
    }
    // The file was let go before anything is written.
    if (!failure.isEmpty()) {
        WriteReasonOnError(failure);
        if (!QFileInfo::exists(searchFile))
            WriteError(
                MissingSearchAdvice(command.search, searchFile, command.folder, programFolder));
        return ExitUnusable;
    }
    WriteOut(FormatReport(report, command, QFileInfo(searchFile).completeBaseName()));
    return ExitSuccess;
}

} // namespace spindrel::cli
