#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleRun.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/InterruptSignals.h"
#include "cli/ProgressLine.h"
#include "cli/SearchLocation.h"
#include "crawl/CrawlEngine.h"
#include "fetch/Fetcher.h"

#include <unistd.h>

#include <optional>

namespace spindrel::cli {

int CrawlSearch(const RunCommand& command) {
    ConsoleToolkit toolkit;
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, toolkit.programFolder()));

    InterruptSignals interrupts;
    std::optional<ProgressLine> progress;
    if (::isatty(STDERR_FILENO))
        progress.emplace(::isatty(STDOUT_FILENO) != 0);
    const crawl::RunResult result = [&] {
        ConsoleRun run(toolkit, interrupts, progress ? &*progress : nullptr, command.quiet);
        fetch::Fetcher fetcher;
        const crawl::RunResult ran = crawl::RunCrawl(searchFile, run, fetcher, toolkit);
        WriteError(SummaryText(run.counts(), run.seconds(), interrupts.received() != 0));
        return ran;
    }();

    if (const int interruption = interrupts.received())
        return ExitSignalBase + interruption;
    if (!result.failure.isEmpty()) {
        WriteError(result.failure);
        return ExitUnusable;
    }
    return ExitSuccess;
}

} // namespace spindrel::cli
