#pragma once

#include "cli/RunCounts.h"
#include "crawl/CrawlEngine.h"

#include <QElapsedTimer>

namespace spindrel::cli {

class ConsoleToolkit;
class InterruptSignals;
class ProgressLine;

// The command line's part in a run: it counts the pages it visits and what became of their
// links, shows them on the progress line when there is one, leaves out the links' lines when
// quiet, and ends the run after the step in progress once Ctrl-C or SIGTERM has come or
// standard output can no longer be written. It keeps the summary of what is stored ready for a
// second Ctrl-C, which ends the program at once.
class ConsoleRun : public crawl::RunFrontEnd {
public:
    // progress is null when standard error is no terminal.
    ConsoleRun(ConsoleToolkit& toolkit, InterruptSignals& interrupts, ProgressLine* progress,
               bool quiet);
    ~ConsoleRun() override;
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    void runStarting() override;
    void pageLimitKnown(std::int32_t pageLimit) override;
    void walkPreparing(std::int64_t links) override;
    void visitStarting(const QString& url) override;
    void pageVisited(std::int32_t pageCount, const crawl::VisitOutcome& outcome) override;
    bool cancelRequested() override;
    void runEnding() override;

    const RunCounts& counts() const { return counts_; }
    double seconds() const;

private:
    void show();
    // The summary of the visits stored so far, as a second signal leaves it on standard error.
    void keepLastWords();

    ConsoleToolkit& toolkit_;
    InterruptSignals& interrupts_;
    ProgressLine* progress_;
    bool quiet_;
    RunCounts counts_;
    // What counts_ was when the visits it counts were all stored.
    RunCounts stored_;
    QString url_;
    // When the pumps last refreshed the last words' time.
    QElapsedTimer timeKept_;
    std::int32_t pageLimit_ = crawl::PageLimit + 1;
    bool visiting_ = false;
    QElapsedTimer elapsed_;
    double endSeconds_ = -1;
};

} // namespace spindrel::cli
