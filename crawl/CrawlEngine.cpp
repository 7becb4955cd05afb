#include "crawl/CrawlEngine.h"

#include "crawl/ForecastWorth.h"
#include "crawl/LinkPromise.h"
#include "crawl/LinkReadAhead.h"
#include "crawl/PageVisit.h"
#include "crawl/RobotsCheck.h"
#include "crawl/Scope.h"
#include "crawl/VisitForecast.h"
#include "crawl/WalkAhead.h"
#include "failure/ContinueOnFailure.h"
#include "fetch/Fetcher.h"
#include "fetch/Politeness.h"
#include "search/SearchFile.h"
#include "search/VisitReasons.h"
#include "store/Connection.h"
#include "toolkit/Toolkit.h"
#include "toolkit/WorkBesidePump.h"

#include <QDateTime>

#include <chrono>
#include <functional>

#include <optional>
#include <utility>
#include <vector>

namespace spindrel::crawl {

store::VisitRecord MakeVisitRecord(const QString& url, const QDateTime& when,
                                   const VisitResult& visit,
                                   const std::vector<search::Keyword>& keywords) {
    store::VisitRecord record;
    record.url = url;
    record.visited = when;
    record.finalUrl = visit.fetch.finalUrl;
    record.status = visit.fetch.status;
    record.contentType = visit.fetch.contentType;
    record.bytes = visit.fetch.bytes;
    record.milliseconds = visit.fetch.milliseconds;
    record.outcome = visit.outcome.isEmpty() ? search::reason::Other : visit.outcome;
    record.detail = visit.failure;
    record.title = visit.title;
    record.relevance = visit.relevance;
    for (std::size_t i = 0; i < visit.counts.size() && i < keywords.size(); ++i)
        if (visit.counts[i] >= 0)
            record.counts.push_back(store::KeywordCount{keywords[i].text, visit.counts[i]});
    return record;
}

VisitOutcome StoreVisit(search::SearchFile& file, const VisitResult& visit, ui::Toolkit& toolkit,
                        const Scope* scope, const LinkPromise* promise) {
    ContinueOnFailure mode;
    VisitOutcome outcome;
    outcome.fetched = visit.fetched;
    if (!visit.fetched)
        outcome.failure = search::ReasonLabel(
            visit.outcome.isEmpty() ? search::reason::Other : visit.outcome, visit.fetch.status);
    if (visit.relevance)
        mode.step([&] { file.setCurrentRelevance(*visit.relevance); });
    // A console run kept quiet answers every box OK unread: their texts are not made.
    bool showing = toolkit.showsLinkBoxes();
    std::function<std::int32_t(const QString&)> own;
    if (promise != nullptr)
        own = [promise](const QString& url) { return promise->own(url); };
    // What the page says of each link: its relevance, the same for all, and the link's anchor
    // text, read only when the file needs it. The anchors' words were read with the page when
    // it was read ahead.
    static const QString noAnchor;
    const bool wordsRead =
        !visit.anchorWords.empty() && visit.anchorWords.size() == visit.links.size();
    const std::int32_t weight =
        promise == nullptr ? 0 : file.pageWeight(visit.relevance.value_or(0));
    const std::int32_t least =
        promise == nullptr ? 0 : promise->found(weight, noAnchor, visit.links.size());
    std::size_t i = 0;
    const std::function<std::int32_t()> exact = [&]() -> std::int32_t {
        if (promise == nullptr)
            return 0;
        if (wordsRead)
            return promise->foundWithWords(weight, visit.anchorWords[i], visit.links.size());
        return promise->found(weight,
                              i < visit.links.anchors.size() ? visit.links.anchors[i] : noAnchor,
                              visit.links.size());
    };
    // One string holds each link in turn: it keeps its room from link to link, unless a link
    // is kept (the file, a message), which gives the next one a room of its own.
    QString url;
    for (; i < visit.links.size(); ++i) {
        url.resize(0);
        url.append(visit.links[i]);
        QString message;
        if (scope != nullptr && !scope->admits(url)) {
            ++outcome.outOfScope;
            if (showing)
                message = url + QStringLiteral(" not added: outside the search's scope");
        } else {
            const bool duplicate =
                file.addFoundLink(url, search::SearchFile::FoundPromise{least, exact}, own) ==
                search::FoundLink::Duplicate;
            ++(duplicate ? outcome.duplicates : outcome.linksAdded);
            if (showing)
                message = url + (duplicate ? QStringLiteral(" rejected as duplicate")
                                           : QStringLiteral(" added"));
        }
        if (showing && toolkit.messageBox(message, ui::MessageButtons::OkCancelSearch) ==
                           ui::MessageAnswer::CancelSearch) {
            // The page is still stored whole, with every link; only the boxes stop.
            showing = false;
            outcome.searchCancelled = true;
        }
        toolkit.pumpEvents();
    }
    return outcome;
}

namespace {

// What a visit that robots.txt does not allow found: no fetch, and why. One whose host's
// robots.txt could not be read failed for the reason the robots.txt fetch failed.
VisitResult RefusedByRobots(const QString& url, const RobotsVerdict& verdict) {
    VisitResult refused;
    if (verdict.unreadable == FetchFailure::None) {
        refused.outcome = search::reason::Robots;
        return refused;
    }
    refused.outcome = search::OutcomeOf(verdict.unreadable);
    refused.fetch.status = verdict.status;
    refused.fetch.failure = verdict.unreadable;
    refused.failure = url + QStringLiteral(": the host's robots.txt could not be read (%1)")
                                .arg(search::CauseText(verdict.unreadable, verdict.status));
    return refused;
}

// A visit that robots.txt does not allow is a failure of its own: no fetch, relevance 0, and a
// message that says why.
VisitOutcome StoreDisallowed(search::SearchFile& file, const QString& url,
                             const VisitResult& refused, ui::Toolkit& toolkit) {
    ContinueOnFailure mode;
    VisitOutcome outcome;
    const bool unreadable = refused.outcome != search::reason::Robots;
    outcome.disallowed = !unreadable;
    if (unreadable)
        outcome.failure = search::ReasonLabel(refused.outcome, refused.fetch.status);
    mode.step([&] { unreadable ? file.setCurrentUnfetched() : file.setCurrentRelevance(0); });
    const QString message =
        unreadable ? refused.failure : url + QStringLiteral(" disallowed by robots.txt");
    outcome.searchCancelled = toolkit.messageBox(message, ui::MessageButtons::OkCancelSearch) ==
                              ui::MessageAnswer::CancelSearch;
    toolkit.pumpEvents();
    return outcome;
}

fetch::Politeness politenessOf(const std::optional<search::CrawlPolicy>& policy) {
    fetch::Politeness politeness;
    if (!policy)
        return politeness;
    politeness.delay = std::chrono::milliseconds(std::int64_t(policy->delaySeconds * 1000.0));
    politeness.perHost = std::size_t(policy->perHost);
    politeness.userAgent = policy->userAgent.toStdString();
    politeness.honourRetryAfter = true;
    return politeness;
}

// Commits the visit; a large one beside pump, so that the windows are served meanwhile.
void commitVisit(search::SearchFile& file, const VisitOutcome& outcome, ui::EventPump& pump) {
    if (outcome.linksAdded < ManyLinksAdded)
        file.commitVisit();
    else
        ui::RunBesidePump(pump, [&] { file.commitVisit(); });
}

// One run of a search: what it holds from its start to its end, and the steps it takes.
class CrawlRun {
public:
    // The front end has been told that the run starts.
    CrawlRun(RunFrontEnd& frontEnd, fetch::Fetcher& fetcher, ui::Toolkit& toolkit)
        : frontEnd_(frontEnd), fetcher_(fetcher), toolkit_(toolkit),
          ahead_(fetcher, frontEnd, toolkit), watched_(ahead_.toolkit()) {}

    // Opens the search and readies everything its policy asks for, up to the first link.
    void prepare(const QString& searchFile) {
        openSearch(searchFile);
        readPolicy();
        fetcher_.SetPoliteness(politenessOf(policy_));
        obeyRobots();
        walkBestFirst();
        readLinksAhead();
        foreseeVisits();
        pageLimit_ = policy_ ? policy_->limit : PageLimit + 1;
        result_.pageLimit = pageLimit_;
        frontEnd_.pageLimitKnown(pageLimit_);
        mode_.step([&] { file_.toFirstLink(); });
    }

    // Visits the unvisited links, one after another, until the walk ends.
    void walk() {
        while (policyRead_) {
            if (mode_.condition([&] { return file_.currentIsUnvisited(); })) {
                if (!visitCurrent())
                    break;
            } else {
                // Every further visited link would take a step of its own that only moves on,
                // so the walk steps over all of them in one move.
                mode_.step([&] { file_.toNextUnvisited(); });
            }
            watched_.pumpEvents();
            if (walkEnds())
                break;
        }
    }

    RunResult finish() {
        ahead_.stop();
        frontEnd_.runEnding();
        result_.pages = pageCounter_;
        return result_;
    }

private:
    // A file that cannot serve as a search database, or that cannot keep a visit, is reported
    // once, with the reason, and the run then ends as any other.
    void reportFailure() {
        if (result_.failure.isEmpty()) {
            result_.failure = mode_.lastDescription();
            toolkit_.messageBox(QStringLiteral("Run search: ") + result_.failure);
        }
    }
    template <class Step> void openStep(Step&& action) {
        if (!mode_.step(std::forward<Step>(action)))
            reportFailure();
    }

    void openSearch(const QString& searchFile) {
        openStep([&] { file_.open(searchFile, store::OpenMode::Run); });
        openStep([&] { file_.openKeywords(); });
        keywords_ = file_.keywords();
        openStep([&] { file_.openWalk(); });
    }

    // A file without a crawl policy is crawled as it always was: every link, PageLimit + 1
    // pages. A policy that cannot be read ends the run before any visit.
    void readPolicy() {
        if (!file_.isOpen())
            return;
        policyRead_ = mode_.step([&] {
            policy_ = file_.policy();
            if (policy_)
                scope_.emplace(*policy_, file_.startingUrls());
        });
        if (!policyRead_)
            reportFailure();
    }

    void obeyRobots() {
        if (!policy_ || !policy_->robots)
            return;
        robots_.emplace(fetcher_, policy_->delaySeconds);
        ahead_.obey(*robots_);
    }

    // A walk best-first that cannot be made ready ends the run before any visit, as a policy
    // that cannot be read does.
    void walkBestFirst() {
        if (!policyRead_ || !policy_ || policy_->order != search::WalkOrder::BestFirst ||
            !file_.isOpen())
            return;
        policyRead_ = mode_.step([&] {
            if (const std::int64_t links = file_.linksToPrepare(); links >= ManyLinksToPrepare)
                frontEnd_.walkPreparing(links);
            file_.walkBestFirst();
        });
        if (policyRead_)
            promise_.emplace(keywords_);
        else
            reportFailure();
    }

    // The html reader's parse, and the keyword counts, run ahead of the visits on worker
    // threads that end with the run.
    void readLinksAhead() {
        if (!policy_ || policy_->links != search::LinkReading::Html || !LinkReadAheadOn())
            return;
        try {
            reads_.emplace(fetcher_, CountedKeywords(keywords_), 0,
                           promise_ ? std::optional(keywords_) : std::nullopt);
            ahead_.readLinksAhead(*reads_);
        } catch (const std::exception&) {
            // Without threads for it, every page is read at its visit.
        }
    }

    // Walking best-first with links read ahead, the links the next visits will raise are
    // fetched ahead too, while the pages' answers take longer than the visits.
    void foreseeVisits() {
        if (!promise_ || !reads_)
            return;
        forecast_.emplace(keywords_, *promise_, scope_ ? &*scope_ : nullptr);
        ahead_.foresee(*forecast_, forecastWorth_);
    }

    // Visits the current link. A visit is stored whole or not at all: its stamp, its relevance
    // and every link it adds are committed together once its last message has been answered.
    // On a file that never opened there is nothing to store, and the visit goes on without.
    // False when the file could not keep the visit: the run ends.
    bool visitCurrent() {
        const bool storing = file_.isOpen();
        if (storing && !mode_.step([&] { file_.beginVisit(); })) {
            reportFailure();
            return false;
        }
        const auto began = std::chrono::steady_clock::now();
        waited_ = {};
        VisitOutcome outcome;
        const QDateTime stamp = QDateTime::currentDateTime();
        mode_.step([&] { file_.stampCurrent(stamp); });
        mode_.step([&] { fetchAndStore(stamp, storing, outcome); });
        ++pageCounter_;
        cancelledInBox_ = cancelledInBox_ || outcome.searchCancelled;
        frontEnd_.pageVisited(pageCounter_, outcome);
        mode_.step([&] { file_.toFirstLink(); });
        offerNextVisit(storing);
        if (storing && !mode_.step([&] { commitVisit(file_, outcome, watched_); })) {
            // The file is as it was before this visit, and the page will be visited again by
            // the next run; what the run holds in memory is no longer the file's.
            reportFailure();
            return false;
        }
        forecastWorth_.visitWorked(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - began - waited_));
        return true;
    }

    // Walking best-first, the next visit mostly takes a link this visit has just raised, which
    // no fetch ahead could foresee: the walk ahead is told of that visit now, so that its page
    // is asked for while this visit commits. The walk and its rows are the same either way.
    void offerNextVisit(bool storing) {
        if (!storing || file_.walkKeepsStoredOrder() || pageCounter_ >= pageLimit_ ||
            cancelledInBox_ || frontEnd_.cancelRequested())
            return;
        ContinueOnFailure ahead;
        ahead.step([&] {
            if (!file_.atEnd() && file_.currentIsUnvisited())
                ahead_.visitingNext(file_, file_.currentUrl(), pageLimit_ - 1 - pageCounter_);
        });
    }

    // Fetches the current link, or refuses it as robots.txt says, and stores what the visit
    // found; outcome is what it came to.
    void fetchAndStore(const QDateTime& stamp, bool storing, VisitOutcome& outcome) {
        const QString url = file_.currentUrl();
        frontEnd_.visitStarting(url);
        // The links after this one are fetched ahead, robots.txt of their hosts included,
        // while this visit waits for its own.
        ahead_.visiting(file_, url, pageLimit_ - 1 - pageCounter_);
        const auto waitBegan = std::chrono::steady_clock::now();
        const RobotsVerdict verdict = robots_ ? robots_->check(url, watched_) : RobotsVerdict{};
        if (!verdict.allowed) {
            const VisitResult refused = RefusedByRobots(url, verdict);
            outcome = StoreDisallowed(file_, url, refused, watched_);
            record(url, stamp, refused, storing);
        } else {
            ahead_.visitFetching();
            VisitResult visit = VisitPage(url, keywords_, fetcher_, watched_,
                                          policy_ ? policy_->links : search::LinkReading::Literal,
                                          reads_ ? &*reads_ : nullptr);
            waited_ = std::chrono::steady_clock::now() - waitBegan;
            if (visit.fetched)
                forecastWorth_.pageAnswered(
                    std::chrono::microseconds(visit.fetch.firstByteMicroseconds));
            outcome = StoreVisit(file_, visit, watched_, scope_ ? &*scope_ : nullptr,
                                 promise_ ? &*promise_ : nullptr);
            record(url, stamp, visit, storing);
            if (reads_)
                reads_->letGo(std::move(visit.links));
        }
    }

    // Beside the visit's rows, in its transaction: a record that cannot be stored is left out,
    // and the visit is stored as ever.
    void record(const QString& url, const QDateTime& stamp, const VisitResult& visit,
                bool storing) {
        if (!storing)
            return;
        ContinueOnFailure recording;
        recording.step([&] { file_.recordVisit(MakeVisitRecord(url, stamp, visit, keywords_)); });
    }

    // Read after every step: whether the walk is over, the page limit reached, or the run
    // cancelled. Where it ends, the result says why.
    bool walkEnds() {
        bool cancelled = false;
        bool atLimit = false;
        bool unreadable = false;
        if (!mode_.endTest([&] {
                // A walk whose next rows cannot be read ends here, with the reason.
                unreadable = true;
                const bool end = file_.atEnd();
                unreadable = false;
                if (end)
                    return true;
                atLimit = pageCounter_ >= pageLimit_;
                if (atLimit)
                    return true;
                cancelled = frontEnd_.cancelRequested() || cancelledInBox_;
                return cancelled;
            }))
            return false;
        if (unreadable && file_.isOpen())
            reportFailure();
        result_.cancelled = cancelled;
        if (atLimit) {
            // A count that cannot be read is 0, and is no failure of the run.
            ContinueOnFailure counting;
            // It reads every row after the current one: beside the pump.
            counting.step([&] {
                ui::RunBesidePump(watched_,
                                  [&] { result_.unvisitedLeft = file_.unvisitedFromCurrent(); });
            });
        }
        result_.pageLimitReached = result_.unvisitedLeft > 0;
        return true;
    }

    RunFrontEnd& frontEnd_;
    fetch::Fetcher& fetcher_;
    ui::Toolkit& toolkit_;
    ContinueOnFailure mode_;
    RunResult result_;
    std::int32_t pageCounter_ = 0;
    // Every pump of the run goes through the walk ahead's toolkit, which notices a cancel.
    WalkAhead ahead_;
    ui::Toolkit& watched_;
    // Declared after the walk ahead, and so closed before it goes.
    search::SearchFile file_;
    std::vector<search::Keyword> keywords_;
    std::optional<search::CrawlPolicy> policy_;
    std::optional<Scope> scope_;
    bool policyRead_ = true;
    std::optional<RobotsCheck> robots_;
    std::optional<LinkPromise> promise_;
    std::optional<LinkReadAhead> reads_;
    std::optional<VisitForecast> forecast_;
    ForecastWorth forecastWorth_;
    // Of the current visit: how long it waited for its page and its host's robots.txt.
    std::chrono::steady_clock::duration waited_{};
    std::int32_t pageLimit_ = PageLimit + 1;
    // Cancel Search pressed in a link box ends the run as the front end's own cancel does.
    bool cancelledInBox_ = false;
};

} // namespace

RunResult RunCrawl(const QString& searchFile, RunFrontEnd& frontEnd, fetch::Fetcher& fetcher,
                   ui::Toolkit& toolkit) {
    frontEnd.runStarting();
    CrawlRun run(frontEnd, fetcher, toolkit);
    run.prepare(searchFile);
    run.walk();
    return run.finish();
}

} // namespace spindrel::crawl
