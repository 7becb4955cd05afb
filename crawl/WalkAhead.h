#pragma once

#include "crawl/VisitForecast.h"
#include "store/UrlHash.h"
#include "toolkit/WatchedToolkit.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace spindrel::fetch {
class Fetcher;
}
namespace spindrel::search {
class SearchFile;
}

namespace spindrel::crawl {

class ForecastWorth;
class LinkReadAhead;
class RobotsCheck;
class RunFrontEnd;

// Fetching ahead during one run. At each visit the fetcher is told the links the walk
// will visit next; a cancel request noticed at any event pump of the run, and the end of the
// run however it ends, abandon every fetch made ahead, and no more are asked for.
class WalkAhead {
public:
    WalkAhead(fetch::Fetcher& fetcher, RunFrontEnd& frontEnd, ui::Toolkit& toolkit);
    ~WalkAhead();
    WalkAhead(const WalkAhead&) = delete;
    WalkAhead& operator=(const WalkAhead&) = delete;

    // The toolkit the run uses, so that its pumps are watched.
    ui::Toolkit& toolkit() { return watched_; }

    // A visit of url, the current link of file, begins; at most visitsLeft visits follow it in
    // this run. Never fails: fetching ahead only saves time.
    void visiting(search::SearchFile& file, const QString& url, std::int32_t visitsLeft);
    // The same, before the visit of url begins, while the visit before it is still being
    // stored: the visiting call that then comes for url finds it done. Never fails.
    void visitingNext(search::SearchFile& file, const QString& url, std::int32_t visitsLeft);
    // The run obeys robots: only links it is known to allow are fetched ahead, the current
    // one included, and the robots.txt of the hosts ahead is fetched ahead of their visits.
    void obey(RobotsCheck& robots) { robots_ = &robots; }
    // A host's robots.txt may have been read since the links were offered: those it allows
    // are offered now. Never fails.
    void refresh();
    // The visit fetches its own page now: after what robots.txt read meanwhile allows is
    // offered, the current link is left to the visit, which fetches it once. Never fails.
    void visitFetching();
    // The links of the pages fetched ahead are read ahead by reads, which follows the links
    // fetched ahead and is cleared with them.
    void readLinksAhead(LinkReadAhead& reads) { reads_ = &reads; }
    // Walking best-first with links read ahead, the links the visits of pages read ahead will
    // raise to the walk's top are fetched ahead too, in the order the walk would then take
    // them: the links a visit raises are then mostly fetched before the visit that takes them.
    // That is worked out only at the visits when worth says it pays.
    void foresee(const VisitForecast& forecast, const ForecastWorth& worth) {
        forecast_ = &forecast;
        forecastWorth_ = &worth;
    }
    // The walk is over: every fetch made ahead is abandoned, and no more are asked for.
    void stop();

private:
    void watch();
    // Every fetch and read made ahead is let go.
    void abandon();
    // Runs step; a failure or want of memory in it lets every fetch made ahead go. Whether
    // step ended as it should.
    bool stepOrAbandon(const std::function<void()>& step);
    // The current link and those after it are offered to the fetcher.
    void offer();
    // What is known of the current link: its host, and whether robots.txt allows it.
    void noteCurrent();
    // The walk's next links walk (with their keys), and among them the links the visits of the
    // pages read ahead would raise, in the order the walk would take them: at most rows.
    std::vector<QString> foreseeVisits(const search::SearchFile& file, std::size_t rows);
    // A page read ahead since the links were offered may raise others: they are offered now.
    void foreseeAgain();
    // The links ahead become read, in that order; what is known of each is kept.
    void takeAhead(std::vector<QString> read);

    fetch::Fetcher& fetcher_;
    RunFrontEnd& frontEnd_;
    ui::WatchedToolkit watched_;
    bool stopped_ = false;
    RobotsCheck* robots_ = nullptr;
    QString current_;             // the link being visited
    std::string currentHost_;     // its scheme, host and port
    bool currentAllowed_ = false; // known to be allowed by robots.txt (obey)
    bool currentFetched_ = false; // by the visit itself: no longer offered
    bool currentOffered_ = false; // by visitingNext, before its visit began
    bool pinningNext_ = false;    // within visitingNext: the current link is fetched at once
    std::size_t rows_ = 0;        // how many of the links ahead are offered
    LinkReadAhead* reads_ = nullptr;
    const VisitForecast* forecast_ = nullptr;
    const ForecastWorth* forecastWorth_ = nullptr;
    // Foreseeing: the walk's next links and their keys as read at this visit, the links that
    // the pages looked at raise (worked out once while they stay the next visits' pages), and
    // how many reads ahead had been done when they were looked at.
    search::SearchFile* foreseenFile_ = nullptr;
    std::vector<QString> walkNext_;
    std::vector<std::int64_t> walkKeys_;
    std::unordered_map<QString, std::vector<VisitForecast::Raised>, store::UrlHash, store::UrlEqual>
        raisedBy_;
    std::uint64_t readsSeen_ = 0;
    std::chrono::steady_clock::time_point lookedAt_{};
    // The unvisited links after the current one, as read at an earlier visit. The walk changes
    // no row ahead of it and adds rows only behind the table's last, so while it goes on in
    // the order read, a visit takes the rest of this list instead of reading the same rows
    // again; it is read afresh when the walk goes elsewhere, when it runs short, and while it
    // reaches the table's end (where each visit's new links join it).
    struct AheadLink {
        QString url;
        std::string host;    // scheme, host and port, as the fetcher counts its transfers
        bool wanted = false; // known to be allowed by robots.txt (obey)
    };
    std::deque<AheadLink> ahead_;
    bool aheadReachesEnd_ = true;
};

} // namespace spindrel::crawl
