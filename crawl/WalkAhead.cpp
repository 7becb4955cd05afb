#include "crawl/WalkAhead.h"

#include "crawl/CrawlEngine.h"
#include "crawl/ForecastWorth.h"
#include "crawl/LinkReadAhead.h"
#include "crawl/PageVisit.h"
#include "crawl/RobotsCheck.h"
#include "crawl/VisitForecast.h"
#include "failure/Failure.h"
#include "fetch/FetchLimits.h"
#include "fetch/FetchPlan.h"
#include "fetch/Fetcher.h"
#include "fetch/Politeness.h"
#include "search/SearchFile.h"
#include "store/UrlHash.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace spindrel::crawl {
namespace {

// How far the walk is read ahead of the current link for the links to fetch ahead.
constexpr std::size_t LookAheadRows = 8 * fetch::MaxTransfersInFlight;
constexpr std::size_t BestFirstLookAheadRows = 2 * fetch::MaxTransfersInFlight;
// Whether two URLs are one, compared as bytes.
constexpr store::UrlEqual same;
// How often the pumps look for pages fetched ahead whose links can be read ahead.
constexpr std::chrono::milliseconds LookForReadsEvery{5};
// How many of the next visits' pages read ahead are looked at for the links they will raise:
// the current one's and the next.
constexpr std::size_t ForeseenPages = 2;

} // namespace

WalkAhead::WalkAhead(fetch::Fetcher& fetcher, RunFrontEnd& frontEnd, ui::Toolkit& toolkit)
    : fetcher_(fetcher), frontEnd_(frontEnd), watched_(toolkit, [this] { watch(); }) {}

WalkAhead::~WalkAhead() {
    fetcher_.AbandonAhead();
}

void WalkAhead::abandon() {
    currentOffered_ = false;
    fetcher_.AbandonAhead();
    if (robots_)
        robots_->abandonAhead();
    if (reads_)
        reads_->clear();
}

void WalkAhead::stop() {
    stopped_ = true;
    abandon();
}

void WalkAhead::watch() {
    if (!stopped_ && frontEnd_.cancelRequested())
        stop();
    if (!stopped_)
        fetcher_.KeepFetchingAhead();
    refresh();
    if (!stopped_ && reads_) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lookedAt_ >= LookForReadsEvery) {
            lookedAt_ = now;
            reads_->look();
            foreseeAgain();
        }
    }
}

void WalkAhead::refresh() {
    if (!stopped_ && robots_ && robots_->poll())
        offer();
}

void WalkAhead::visitFetching() {
    refresh();
    currentFetched_ = true;
}

void WalkAhead::visitingNext(search::SearchFile& file, const QString& url,
                             std::int32_t visitsLeft) {
    pinningNext_ = true;
    visiting(file, url, visitsLeft);
    pinningNext_ = false;
    currentOffered_ = !stopped_ && same(current_, url);
}

void WalkAhead::visiting(search::SearchFile& file, const QString& url, std::int32_t visitsLeft) {
    if (stopped_)
        return;
    if (std::exchange(currentOffered_, false) && same(current_, url))
        return;
    const bool walked = stepOrAbandon([&] {
        current_ = url;
        currentFetched_ = false;
        noteCurrent();
        const std::size_t visits = visitsLeft > 0 ? static_cast<std::size_t>(visitsLeft) : 0;
        // The walk goes on at the first link not yet visited, and every link before the
        // current one has been: the next visits are the unvisited links after it, in table
        // order, with the links this visit adds behind them (walking best-first, the most
        // promising ones; those that fell back leave the fetcher's plan, and their bodies
        // with them).
        // A walk best-first may take any link next once a visit has stored its links, so it
        // is read afresh at every visit, and only as far as the fetches ahead may take.
        const std::size_t rows = std::min<std::size_t>(
            file.walkKeepsStoredOrder() ? LookAheadRows : BestFirstLookAheadRows, visits);
        rows_ = rows;
        const bool inOrder =
            file.walkKeepsStoredOrder() && !ahead_.empty() && ahead_.front().url == url;
        if (inOrder)
            ahead_.pop_front();
        if (!inOrder || aheadReachesEnd_ || ahead_.size() < rows / 2) {
            const bool foreseeing = forecast_ != nullptr && reads_ != nullptr &&
                                    !file.walkKeepsStoredOrder() && forecastWorth_->pays();
            walkKeys_.clear();
            std::vector<QString> read =
                file.nextUnvisitedUrls(rows, foreseeing ? &walkKeys_ : nullptr);
            aheadReachesEnd_ = read.size() < rows;
            if (foreseeing) {
                foreseenFile_ = &file;
                walkNext_ = std::move(read);
                readsSeen_ = reads_->readsDone();
                read = foreseeVisits(file, rows);
            } else {
                foreseenFile_ = nullptr;
                raisedBy_.clear();
            }
            takeAhead(std::move(read));
        }
    });
    if (walked)
        offer();
}

std::vector<QString> WalkAhead::foreseeVisits(const search::SearchFile& file, std::size_t rows) {
    const std::vector<QString>& walk = walkNext_;
    const std::vector<std::int64_t>& keys = walkKeys_;
    // The walk goes on from the current link: each next visit takes the walk's next link or
    // a link an earlier visit raised above it, whichever has the higher key (a tie to the
    // walk's, found first). The links a page raises join once its visit comes.
    struct Raised {
        std::int64_t key = 0;
        std::uint64_t order = 0; // raised earlier first, among equal keys
        QString url;
    };
    const auto below = [](const Raised& a, const Raised& b) {
        return a.key != b.key ? a.key < b.key : a.order > b.order;
    };
    std::vector<Raised> raised;
    std::uint64_t order = 0;
    std::size_t pagesLooked = 0;
    std::array<QString, ForeseenPages> looked;
    const auto lookAt = [&](const QString& page) {
        if (pagesLooked == ForeseenPages)
            return;
        ++pagesLooked;
        // A page is worked out once while it stays among the next visits' (its visit may take
        // the read meanwhile), and its links keyed again from the lifts as they stand: a link
        // a later page said more of is then merely a wasted guess.
        looked[pagesLooked - 1] = page;
        auto known = raisedBy_.find(page);
        if (known == raisedBy_.end()) {
            std::vector<VisitForecast::Raised> links;
            if (!reads_->lookAt(page, [&](const PageReadAhead& read) {
                    links = forecast_->raisedBy(file, read);
                }))
                return;
            known = raisedBy_.emplace(page, std::move(links)).first;
        }
        for (const VisitForecast::Raised& link : known->second) {
            raised.push_back(Raised{file.foreseenLift(link.group) + link.part, order++, link.url});
            std::push_heap(raised.begin(), raised.end(), below);
        }
    };
    std::unordered_set<QString, store::UrlHash, store::UrlEqual> visits;
    visits.insert(current_);
    lookAt(current_);
    std::vector<QString> foreseen;
    foreseen.reserve(rows);
    std::size_t next = 0;
    while (foreseen.size() < rows) {
        while (!raised.empty() && visits.count(raised.front().url) != 0) {
            std::pop_heap(raised.begin(), raised.end(), below);
            raised.pop_back();
        }
        QString url;
        if (!raised.empty() && (next == walk.size() || raised.front().key > keys[next])) {
            std::pop_heap(raised.begin(), raised.end(), below);
            url = std::move(raised.back().url);
            raised.pop_back();
        } else if (next < walk.size()) {
            url = walk[next++];
            if (visits.count(url) != 0)
                continue;
        } else {
            break;
        }
        visits.insert(url);
        lookAt(url);
        foreseen.push_back(std::move(url));
    }
    std::erase_if(raisedBy_, [&](const auto& page) {
        return std::none_of(looked.begin(), looked.begin() + pagesLooked,
                            [&](const QString& kept) { return same(kept, page.first); });
    });
    return foreseen;
}

void WalkAhead::takeAhead(std::vector<QString> read) {
    // Read afresh, the rows mostly hold those read before, moved on by a visit or (walking
    // best-first) reordered by it: what is known of them is kept. Each is looked for from
    // where the one before it was found.
    std::deque<AheadLink> before;
    before.swap(ahead_);
    std::vector<bool> kept(before.size(), false);
    std::size_t cursor = 0;
    for (QString& next : read) {
        bool found = false;
        for (std::size_t step = 0; step < before.size() && !found; ++step) {
            const std::size_t index = (cursor + step) % before.size();
            if (!kept[index] && same(before[index].url, next)) {
                kept[index] = true;
                ahead_.push_back(std::move(before[index]));
                cursor = index + 1;
                found = true;
            }
        }
        if (found)
            continue;
        std::string host = fetch::HostOfUrl(next);
        ahead_.push_back({std::move(next), std::move(host)});
    }
}

void WalkAhead::foreseeAgain() {
    if (stopped_ || foreseenFile_ == nullptr || reads_ == nullptr)
        return;
    const std::uint64_t done = reads_->readsDone();
    if (done == readsSeen_)
        return;
    readsSeen_ = done;
    if (stepOrAbandon([&] { takeAhead(foreseeVisits(*foreseenFile_, rows_)); }))
        offer();
}

void WalkAhead::noteCurrent() {
    // The link about to be visited was mostly among the links ahead: what is known of it is
    // taken from there.
    const auto known = std::find_if(ahead_.begin(), ahead_.end(), [&](const AheadLink& link) {
        return same(link.url, current_);
    });
    if (known != ahead_.end()) {
        currentHost_ = known->host;
        currentAllowed_ = known->wanted;
    } else {
        currentHost_ = fetch::HostOfUrl(current_);
        currentAllowed_ = false;
    }
}

void WalkAhead::offer() {
    if (stopped_)
        return;
    stepOrAbandon([&] {
        // The links are offered to the fetcher, which makes the first ones that fit its
        // limits, and the next ones as transfers end, so that a run of links to one host does
        // not keep the others' connections idle, nor pages that arrived early their host's.
        // No more of one host are offered than may be made ahead at once.
        std::vector<QString> upcoming;
        // How many links of each host are offered: a few hosts at most, looked up in turn.
        struct Offered {
            const std::string* host = nullptr;
            std::size_t links = 0;
        };
        std::vector<Offered> offered;
        offered.push_back(Offered{&currentHost_, 1});
        // Once the visit fetches it itself, another fetch of it would be a second request.
        const bool offerCurrent =
            !currentFetched_ &&
            (!robots_ || currentAllowed_ || (currentAllowed_ = robots_->knownToAllow(current_)));
        // The next visit's own link, told before that visit begins, takes the visit's own
        // place at once (the places ahead are mostly held by pages waiting for later visits),
        // and counts as fetched by its visit from then on.
        const bool pinCurrent = offerCurrent && pinningNext_;
        if (pinCurrent) {
            fetcher_.FetchNext(current_, crawl::VisitRequestTimeoutSeconds);
            currentFetched_ = true;
        } else if (offerCurrent) {
            upcoming.push_back(current_);
        }
        // One link of each host, in walk order, for the robots.txt fetched ahead.
        std::vector<QString> hosts;
        if (robots_)
            hosts.push_back(current_);
        std::size_t looked = 0;
        // Links in a row are mostly of one host: its count is looked up once for them.
        const std::string* lastHost = nullptr;
        std::size_t ofLastHost = 0;
        for (AheadLink& next : ahead_) {
            if (looked++ == rows_)
                break;
            if (lastHost == nullptr || *lastHost != next.host) {
                lastHost = &next.host;
                ofLastHost = std::size_t(
                    std::find_if(offered.begin(), offered.end(),
                                 [&](const Offered& host) { return *host.host == next.host; }) -
                    offered.begin());
                if (ofLastHost == offered.size()) {
                    offered.push_back(Offered{&next.host, 0});
                    if (robots_)
                        hosts.push_back(next.url);
                }
            }
            std::size_t& ofHost = offered[ofLastHost].links;
            if (ofHost >= fetch::MaxTransfersInFlight)
                continue;
            // A link the run's robots.txt check let through stays let through for the run.
            if (robots_ && !next.wanted && !(next.wanted = robots_->knownToAllow(next.url)))
                continue;
            ++ofHost;
            upcoming.push_back(next.url);
        }
        if (robots_)
            robots_->fetchAhead(hosts);
        fetcher_.FetchAhead(upcoming, crawl::VisitRequestTimeoutSeconds);
        if (reads_) {
            // The current page's parse ahead stays for its visit.
            if (currentFetched_)
                upcoming.insert(upcoming.begin(), current_);
            reads_->follow(upcoming);
        }
    });
}

bool WalkAhead::stepOrAbandon(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const Failure&) {
    } catch (const std::bad_alloc&) {
    }
    abandon();
    return false;
}

} // namespace spindrel::crawl
