#pragma once

#include "crawl/PageVisit.h"

#include <QString>

#include <cstdint>

// Where user events run during a run. The run is on the thread of the windows, so the windows
// are served only where the run pumps events (every pump goes through the walk ahead's toolkit,
// which reads the cancel request after each one):
//   - while a fetch waits for its page, every few tens of milliseconds (Fetcher::fetch);
//   - once after each fetch;
//   - while a page's links are listed, once for each anchor after the first;
//   - every few milliseconds while a long page is scored and its html parsed, each on a thread
//     of its own (LongPageCharacters), while a visit waits for its page's parse read ahead, while
//     a visit of ManyLinksAdded links or more is committed, and while the links left at the
//     page limit are counted;
//   - within each link's message box, and once after it;
//   - once after every step of the walk, before the cancel request is read.
// While the file is locked by another program, its wait runs timers and repaints only; clicks
// wait until it is over. During a run the front end leaves only its cancel enabled (the main
// window's Cancel Search and its close box, a link box's own Cancel Search, the command line's
// interrupt signals), so what a click may change is the cancel request alone: noticed at a
// pump, it abandons the fetches made ahead at once; read at the end of a step, it ends the run
// after that step, whose page is stored whole. A link box answered with Cancel Search is such a
// request too, and the rest of that page's links are stored without boxes. Nothing a click does
// touches the search file or the walk.

namespace spindrel::ui {
class Toolkit;
}

namespace spindrel::crawl {

class Scope;
class LinkPromise;

// A run of a search without a crawl policy ends once more pages than this were visited.
inline constexpr std::int32_t PageLimit = 1000;

// A visit that added this many links writes tens of milliseconds' worth of rows as it commits:
// it is committed on a thread of its own while the run's pump goes on (ui::RunBesidePump).
inline constexpr std::int32_t ManyLinksAdded = 16384;

// A best-first walk over a search of this many links takes half a second or more to make
// ready (it learns from every visit stored and orders every link): the front end is told.
inline constexpr std::int64_t ManyLinksToPrepare = 200000;

// What one visit came to, for front ends that count.
struct VisitOutcome {
    bool fetched = false; // a text was fetched and scored
    std::int32_t linksAdded = 0;
    std::int32_t duplicates = 0;
    std::int32_t outOfScope = 0; // found links the search's scope kept out
    bool disallowed = false;     // robots.txt kept the page from being fetched
    // Cancel Search was pressed in one of its link boxes: the run ends after this visit.
    bool searchCancelled = false;
    // Why the visit fetched no text, as reports show it ("refused", "status 404"); empty
    // when it fetched one.
    QString failure;
};

// How a front end takes part in a run: it shows the run's state, and it is asked once per step
// whether the run should end. Every call comes on the thread that runs the crawl.
class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;
    // Before the search is opened: the front end shows that a run is in progress.
    virtual void runStarting() = 0;
    // The search is open and its page limit is known: a run visits at most pageLimit pages.
    virtual void pageLimitKnown(std::int32_t pageLimit) { (void)pageLimit; }
    // A best-first walk over a search of links links (ManyLinksToPrepare or more) is made
    // ready: that takes a while before the first visit, about a second for every few hundred
    // thousand links.
    virtual void walkPreparing(std::int64_t links) { (void)links; }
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
    // The most pages the run could visit: the search's page limit.
    std::int32_t pageLimit = PageLimit + 1;
    // The run ended after its last page, pageLimit, with links still unvisited.
    bool pageLimitReached = false;
    // How many links were still unvisited when the run ended at the page limit; 0 otherwise.
    std::int64_t unvisitedLeft = 0;
};

// The crawl run over the search database at searchFile: loads the keywords, then visits the
// first unvisited link, again and again, until none is left, the search's page limit was
// reached (PageLimit + 1 without a crawl policy), or the front end asks to end. A search with a
// crawl policy keeps only the links within its scope, and one whose policy says best-first
// visits the unvisited link of highest promise (LinkPromise) instead of the first. Every message
// goes through toolkit; every fetch through fetcher. The run opens the search and closes it again
// before it returns.
RunResult RunCrawl(const QString& searchFile, RunFrontEnd& frontEnd, fetch::Fetcher& fetcher,
                   ui::Toolkit& toolkit);

// Stores what the visit of the current link of file found: its relevance, then each link in
// the order found, each followed by its message ("... added" or "... rejected as duplicate")
// and one event pump; after a message answered with Cancel Search, the later links are stored
// with their pumps but without messages. With a scope, a link outside it is not stored, and its
// message says so ("... not added: outside the search's scope"). With promise (a walk that
// takes the most promising link first), each link is stored with its promise. Never fails; a
// write that fails leaves the search as it was.
VisitOutcome StoreVisit(search::SearchFile& file, const VisitResult& visit, ui::Toolkit& toolkit,
                        const Scope* scope = nullptr, const LinkPromise* promise = nullptr);

// The record of the visit of url, stamped when, that visit found, for the keywords it was
// scored against.
store::VisitRecord MakeVisitRecord(const QString& url, const QDateTime& when,
                                   const VisitResult& visit,
                                   const std::vector<search::Keyword>& keywords);

} // namespace spindrel::crawl
