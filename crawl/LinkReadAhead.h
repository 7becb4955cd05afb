#pragma once

#include "crawl/AnchorWords.h"
#include "crawl/LinkPromise.h"
#include "search/SearchFile.h"
#include "store/UrlHash.h"
#include "text/HtmlLinkReader.h"
#include "text/LinkExtraction.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace spindrel::fetch {
class Fetcher;
}
namespace spindrel::ui {
class EventPump;
}

namespace spindrel::crawl {

// The most bytes the parses read ahead may hold in all, waiting for their visits; a parse that
// does not fit is dropped, and its page is read at its visit.
inline constexpr std::size_t MaxBytesReadAhead = 16 * 1024 * 1024;
// The most worker threads a run reads with: the walk is fetched at most 15 pages ahead, so a
// visit waits on its own page's parse, and parses at once take longer each, and memory.
inline constexpr unsigned MaxDefaultWorkers = 4;
// The most characters of pages parsed ahead at once; a larger page is parsed alone.
inline constexpr qsizetype MaxCharactersInParse = qsizetype(1) << 20;

// Whether runs read links ahead; tests switch it off to compare, the program never does.
bool LinkReadAheadOn();
void SetLinkReadAheadForTesting(bool on);
// How many visits of this process took their parse from a read ahead.
std::size_t LinkReadsTakenForTesting();

// What a page read ahead gives its visit.
struct PageReadAhead {
    // The page's links: what text::ListParsedHtmlLinks gives for the page's parse and
    // text::MakeBaseURL of its URL.
    text::LinkList links;
    // What text::CountKeywords gives for the page and the run's keywords; none when the count
    // failed, or there are no keywords: the visit then counts them itself, and meets the
    // failure there.
    std::optional<std::vector<std::int32_t>> counts;
    // What LinkPromise::anchorWords gives for links, when the walk judges links by their
    // promise; else none, and the visit reads them.
    AnchorWords anchorWords;
};

// The keyword counts and the html reader's list of the links of pages fetched ahead, on worker
// threads, so that they are ready when their visits come. Every call comes from the
// thread that runs the crawl; what the visit does with them (the relevance, the shortest list
// kept, the rows) stays there. A read no longer wanted is dropped; a read under way when its
// visit comes is waited for, and one not yet begun is left to the visit. The workers end with
// the object.
class LinkReadAhead {
public:
    // keywords: those the visits count, in their order. workers 0: as many as the machine has
    // processors, less one, at least one and at most MaxDefaultWorkers. linkKeywords: the
    // search's keywords when the walk judges links by their promise, which the workers then
    // read the words of each link's anchor for; none otherwise.
    LinkReadAhead(fetch::Fetcher& fetcher, std::vector<QString> keywords, unsigned workers = 0,
                  std::optional<std::vector<search::Keyword>> linkKeywords = std::nullopt);
    ~LinkReadAhead();
    LinkReadAhead(const LinkReadAhead&) = delete;
    LinkReadAhead& operator=(const LinkReadAhead&) = delete;

    // The links the walk will visit next, beginning with the one about to be visited: the reads
    // of every other page are dropped, and the pages of the others that have arrived are read
    // (the one about to be visited is read by its visit, unless it was read already).
    void follow(const std::vector<QString>& upcoming);
    // Reads the pages of the followed links that have arrived since.
    void look();
    // What url's page gave read ahead, when it was read from pageText. A read under way is
    // waited for, while pump runs every few milliseconds and the pages that arrive meanwhile are
    // read. Either way url is read ahead no more.
    std::optional<PageReadAhead> take(const QString& url, const QString& pageText,
                                      ui::EventPump& pump);
    // Whether url's page is being read ahead, or was: its visit then takes the read instead of
    // reading the page itself.
    bool holds(const QString& url) const;
    // Shows look what url's page gave, when its read is done and not yet taken: the next
    // visits can be foreseen from it. look must be quick, and call nothing of this object.
    bool lookAt(const QString& url, const std::function<void(const PageReadAhead&)>& look) const;
    // How many reads have been done so far: more once lookAt may show another page.
    std::uint64_t readsDone() const;
    // url's page is read by its visit: its read ahead is dropped, and url is read ahead no more.
    void forget(const QString& url);
    // Drops every read but the one a take waits for, and reads nothing until the next follow.
    void clear();
    // A visit is done with links: they are freed on a worker, beside the next visits. A list
    // read ahead holds a string for each anchor, made on a worker, and freeing them one by one
    // took the crawl's thread a good part of a visit.
    void letGo(text::LinkList&& links);

    // For tests: the bytes held now by finished reads, and how many pages they are.
    std::size_t heldBytesForTesting() const;
    std::size_t readyForTesting() const;

private:
    enum class State { Queued, Reading, Done, Dropped };
    struct Entry {
        State state = State::Queued;
        QString text; // shared with the fetcher's copy until the read ends
        std::optional<PageReadAhead> read;
        std::size_t bytes = 0;
        std::uint64_t serial = 0;
        bool taken = false; // a visit waits for it: kept through a clear in its pumps
        bool wanted = true; // its link is among those followed
    };
    using Entries = std::unordered_map<QString, Entry, store::UrlHash, store::UrlEqual>;

    void work();
    // On a worker: what the visit of url would read from text, with the words of the links'
    // anchors read by promise when there is one. Fails as the readers fail.
    PageReadAhead read(const QString& url, const QString& text, const LinkPromise* promise) const;
    // Every worker ends; reads not begun are dropped.
    void stopWorkers();
    // Guarded by mutex_: lets the entry go, with what it holds.
    void erase(Entries::iterator entry);
    // Guarded by mutex_: lets finished reads of links no longer followed go until bytes more
    // fit.
    void dropUnwantedReads(std::size_t bytes);
    bool startable() const;

    fetch::Fetcher& fetcher_;
    const std::vector<QString> keywords_; // read by the workers, never changed
    // Read by the workers, never changed: each makes its LinkPromise of them.
    const std::optional<std::vector<search::Keyword>> linkKeywords_;
    // The crawl thread's own: the links followed (but the one about to be visited) whose pages
    // have not been handed to the reads yet.
    std::unordered_set<QString, store::UrlHash, store::UrlEqual> wanted_;
    // The crawl thread's own: look finds nothing new while no transfer ended since it last
    // looked and no follow came since (take, forget and clear only take links away).
    bool lookDue_ = true;
    std::uint64_t endedWhenLooked_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable queued_;    // a read may start, or the workers stop
    std::condition_variable ended_;     // a read ended
    Entries entries_;                   // guarded by mutex_
    std::deque<QString> queue_;         // guarded by mutex_: the reads not begun, in walk order
    std::vector<text::LinkList> spent_; // guarded by mutex_: lists let go, not yet freed
    qsizetype inParse_ = 0;             // guarded by mutex_: characters being parsed
    std::size_t held_ = 0;              // guarded by mutex_: bytes of the finished parses
    std::uint64_t nextSerial_ = 1;      // guarded by mutex_
    std::uint64_t readsDone_ = 0;       // guarded by mutex_
    bool stopping_ = false;             // guarded by mutex_
    std::vector<std::thread> workers_;
};

} // namespace spindrel::crawl
