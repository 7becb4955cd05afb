#pragma once

#include "crawl/PageVisit.h"

#include <QString>

#include <cstdint>

namespace spindrel::crawl {

using crawl::VisitOutcome;

// How a front end takes part in a run: it shows the run's state, and it is asked once per step
// whether the run should end. Every call comes on the thread that runs the crawl.
class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;
    // Before the search is opened: the front end shows that a run is in progress.
    virtual void runStarting() = 0;
    // A visit of url begins (its link is stamped and about to be fetched).
    virtual void visitStarting(const QString& url) { (void)url; }
    // A visit ended; pageCount pages have been visited in this run.
    virtual void pageVisited(std::int32_t pageCount, const VisitOutcome& outcome) = 0;
    // Read at the end of every step, where true ends the run after that step, and after every
    // event pump of the run, where true abandons the fetches made ahead at once.
    virtual bool cancelRequested() = 0;
    // After the walk; the front end clears its cancel request and shows the run is over.
    virtual void runEnding() = 0;
};

// How a run ended.
struct RunResult {
    // Empty when the search opened; otherwise the reason, as shown after "Run search: ".
    QString failure;
    std::int32_t pages = 0;
    bool cancelled = false;
    // The run ended after its last page, PageLimit + 1, with links still unvisited.
    bool pageLimitReached = false;
    // How many links were still unvisited when the run ended at the page limit; 0 otherwise.
    std::int64_t unvisitedLeft = 0;
};

// The crawl run over the search database at searchFile: loads the keywords, then visits the
// first unvisited link, again and again, until none is left, more than PageLimit pages were
// visited, or the front end asks to end. Every message goes through toolkit; every fetch
// through inet. The shared database objects (Globals) are replaced at the start and released
// at the end.
RunResult RunCrawl(const QString& searchFile, RunFrontEnd& frontEnd, fetch::Fetcher& inet,
                   ui::Toolkit& toolkit);

// The run ends once more pages than this were visited.
inline constexpr std::int32_t PageLimit = 1000;

} // namespace spindrel::crawl
