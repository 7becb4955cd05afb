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

#include <QFileInfo>

#include <signal.h>
#include <unistd.h>

#include <optional>

namespace spindrel::cli {

namespace {

// While it lives, a reader of standard output that goes away (run ... | head) makes a failed
// write like any other, which ends the run after the page in progress, instead of a SIGPIPE
// that would end the program in the middle of a visit.
class BrokenPipeAsFailedWrite {
public:
    BrokenPipeAsFailedWrite() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~BrokenPipeAsFailedWrite() { ::sigaction(SIGPIPE, &previous_, nullptr); }
    BrokenPipeAsFailedWrite(const BrokenPipeAsFailedWrite&) = delete;
    BrokenPipeAsFailedWrite& operator=(const BrokenPipeAsFailedWrite&) = delete;

private:
    struct sigaction previous_ {};
};

// How the run ended, once it has; the failure of a run that visited pages is told on
// standard error unless standard output has shown it on the same terminal.
RunEnding endingOf(const crawl::RunResult& result, bool interrupted) {
    RunEnding ending;
    ending.pageLimit = result.pageLimit;
    if (interrupted) {
        ending.kind = RunEnding::Kind::Interrupted;
    } else if (OutputFailed()) {
        ending.kind = RunEnding::Kind::Stopped;
        ending.cause = TakeOutputFailure();
    } else if (!result.failure.isEmpty()) {
        ending.kind = RunEnding::Kind::Stopped;
        if (!OutputAndErrorShareATerminal())
            ending.cause = result.failure;
    } else if (result.pageLimitReached) {
        ending.kind = RunEnding::Kind::PageLimit;
        ending.unvisited = result.unvisitedLeft;
    }
    return ending;
}

} // namespace

int CrawlSearch(const RunCommand& command) {
    ConsoleToolkit toolkit;
    const QString programFolder = toolkit.programFolder();
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, programFolder));

    InterruptSignals interrupts;
    const BrokenPipeAsFailedWrite brokenPipe;
    std::optional<ProgressLine> progress;
    if (::isatty(STDERR_FILENO))
        progress.emplace(::isatty(STDOUT_FILENO) != 0);
    ConsoleRun run(toolkit, interrupts, progress ? &*progress : nullptr, command.quiet);
    const crawl::RunResult result = [&] {
        fetch::Fetcher fetcher;
        return crawl::RunCrawl(searchFile, run, fetcher, toolkit);
    }();
    const int interruption = interrupts.received();

    // A search that could not be opened: nothing was visited, and no count would be true.
    if (!result.failure.isEmpty() && run.counts().pages == 0 && interruption == 0) {
        WriteReasonOnError(result.failure);
        WriteError(
            QFileInfo::exists(searchFile)
                ? QStringLiteral("nothing was visited, and the file was left as it was.")
                : MissingSearchAdvice(command.search, searchFile, command.folder, programFolder));
        return ExitUnusable;
    }

    const RunEnding ending = endingOf(result, interruption != 0);
    WriteError(SummaryText(run.counts(), run.seconds(), ending));
    if (interruption != 0)
        return ExitSignalBase + interruption;
    if (ending.kind == RunEnding::Kind::Stopped)
        return ExitUnusable;
    return ExitSuccess;
}

} // namespace spindrel::cli
