#include "crawl/CrawlEngine.h"

#include "crawl/LinkPromise.h"
#include "crawl/LinkReadAhead.h"
#include "crawl/PageVisit.h"
#include "crawl/RobotsCheck.h"
#include "crawl/Scope.h"
#include "crawl/WalkAhead.h"
#include "failure/ContinueOnFailure.h"
#include "fetch/Fetcher.h"
#include "fetch/Politeness.h"
#include "search/SearchFile.h"
#include "search/VisitReasons.h"
#include "store/Connection.h"
#include "toolkit/Toolkit.h"

#include <QDateTime>

#include <chrono>
#include <functional>

#include <optional>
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
    bool showing = true;
    std::function<std::int32_t(const QString&)> own;
    if (promise != nullptr)
        own = [promise](const QString& url) { return promise->own(url); };
    for (std::size_t i = 0; i < visit.links.size(); ++i) {
        const QString url = visit.links[i].toString();
        QString message;
        if (scope != nullptr && !scope->admits(url)) {
            ++outcome.outOfScope;
            message = url + QStringLiteral(" not added: outside the search's scope");
        } else {
            static const QString noAnchor;
            const std::int32_t found =
                promise == nullptr
                    ? 0
                    : promise->found(file.pageWeight(visit.relevance.value_or(0)),
                                     i < visit.links.anchors.size() ? visit.links.anchors[i]
                                                                    : noAnchor,
                                     visit.links.size());
            const bool duplicate =
                file.addFoundLink(url, found, own) == search::FoundLink::Duplicate;
            ++(duplicate ? outcome.duplicates : outcome.linksAdded);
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
    mode.step([&] { file.setCurrentRelevance(0); });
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

} // namespace

RunResult RunCrawl(const QString& searchFile, RunFrontEnd& frontEnd, fetch::Fetcher& fetcher,
                   ui::Toolkit& toolkit) {
    ContinueOnFailure mode;
    RunResult result;
    std::int32_t pageCounter = 0;

    frontEnd.runStarting();
    // Every pump of the run goes through the walk ahead's toolkit, which notices a cancel.
    WalkAhead ahead(fetcher, frontEnd, toolkit);
    ui::Toolkit& watched = ahead.toolkit();

    // A file that cannot serve as a search database, or that cannot keep a visit, is reported
    // once, with the reason, and the run then ends as any other.
    auto reportFailure = [&] {
        if (result.failure.isEmpty()) {
            result.failure = mode.lastDescription();
            toolkit.messageBox(QStringLiteral("Run search: ") + result.failure);
        }
    };
    auto openStep = [&](auto&& action) {
        if (!mode.step(action))
            reportFailure();
    };

    search::SearchFile file;
    openStep([&] { file.open(searchFile, store::OpenMode::Run); });
    openStep([&] { file.openKeywords(); });
    const std::vector<search::Keyword> keywords = file.keywords();

    openStep([&] { file.openWalk(); });
    // A file without a crawl policy is crawled as it always was: every link, PageLimit + 1
    // pages. A policy that cannot be read ends the run before any visit.
    std::optional<search::CrawlPolicy> policy;
    std::optional<Scope> scope;
    bool policyRead = true;
    if (file.isOpen()) {
        policyRead = mode.step([&] {
            policy = file.policy();
            if (policy)
                scope.emplace(*policy, file.startingUrls());
        });
        if (!policyRead)
            reportFailure();
    }
    fetcher.SetPoliteness(politenessOf(policy));
    std::optional<RobotsCheck> robots;
    if (policy && policy->robots) {
        robots.emplace(fetcher, policy->delaySeconds);
        ahead.obey(*robots);
    }
    // A walk best-first that cannot be made ready ends the run before any visit, as a policy
    // that cannot be read does.
    std::optional<LinkPromise> promise;
    if (policyRead && policy && policy->order == search::WalkOrder::BestFirst && file.isOpen()) {
        policyRead = mode.step([&] { file.walkBestFirst(); });
        if (policyRead)
            promise.emplace(keywords);
        else
            reportFailure();
    }
    // The html reader's parse runs ahead of the visits, on worker threads that end with the run.
    std::optional<LinkReadAhead> reads;
    if (policy && policy->links == search::LinkReading::Html && LinkReadAheadOn()) {
        try {
            reads.emplace(fetcher);
            ahead.readLinksAhead(*reads);
        } catch (const std::exception&) {
            // Without threads for it, every page is read at its visit.
        }
    }
    const std::int32_t pageLimit = policy ? policy->limit : PageLimit + 1;
    result.pageLimit = pageLimit;
    frontEnd.pageLimitKnown(pageLimit);
    mode.step([&] { file.toFirstLink(); });

    // Cancel Search pressed in a link box ends the run as the front end's own cancel does.
    bool cancelledInBox = false;
    for (; policyRead;) {
        if (mode.condition([&] { return file.currentIsUnvisited(); })) {
            // A visit is stored whole or not at all: its stamp, its relevance and every link
            // it adds are committed together once its last message has been answered. On a
            // file that never opened there is nothing to store, and the visit goes on without.
            const bool storing = file.isOpen();
            if (storing && !mode.step([&] { file.beginVisit(); })) {
                reportFailure();
                break;
            }
            VisitOutcome outcome;
            const QDateTime stamp = QDateTime::currentDateTime();
            mode.step([&] { file.stampCurrent(stamp); });
            mode.step([&] {
                const QString url = file.currentUrl();
                frontEnd.visitStarting(url);
                // Beside the visit's rows, in its transaction: a record that cannot be stored
                // is left out, and the visit is stored as ever.
                auto record = [&](const VisitResult& visit) {
                    if (!storing)
                        return;
                    ContinueOnFailure recording;
                    recording.step(
                        [&] { file.recordVisit(MakeVisitRecord(url, stamp, visit, keywords)); });
                };
                // The links after this one are fetched ahead, robots.txt of their hosts
                // included, while this visit waits for its own.
                ahead.visiting(file, url, pageLimit - 1 - pageCounter);
                const RobotsVerdict verdict =
                    robots ? robots->check(url, watched) : RobotsVerdict{};
                if (!verdict.allowed) {
                    const VisitResult refused = RefusedByRobots(url, verdict);
                    outcome = StoreDisallowed(file, url, refused, watched);
                    record(refused);
                } else {
                    ahead.visitFetching();
                    const VisitResult visit =
                        VisitPage(url, keywords, fetcher, watched,
                                  policy ? policy->links : search::LinkReading::Literal,
                                  reads ? &*reads : nullptr);
                    outcome = StoreVisit(file, visit, watched, scope ? &*scope : nullptr,
                                         promise ? &*promise : nullptr);
                    record(visit);
                }
            });
            ++pageCounter;
            cancelledInBox = cancelledInBox || outcome.searchCancelled;
            frontEnd.pageVisited(pageCounter, outcome);
            mode.step([&] { file.toFirstLink(); });
            if (storing && !mode.step([&] { file.commitVisit(); })) {
                // The file is as it was before this visit, and the page will be visited again
                // by the next run; what the run holds in memory is no longer the file's.
                reportFailure();
                break;
            }
        } else {
            // Every further visited link would take a step of its own that only moves on, so
            // the walk steps over all of them in one move.
            mode.step([&] { file.toNextUnvisited(); });
        }
        watched.pumpEvents();
        bool cancelled = false;
        bool atLimit = false;
        bool unreadable = false;
        if (mode.endTest([&] {
                // A walk whose next rows cannot be read ends here, with the reason.
                unreadable = true;
                const bool end = file.atEnd();
                unreadable = false;
                if (end)
                    return true;
                atLimit = pageCounter >= pageLimit;
                if (atLimit)
                    return true;
                cancelled = frontEnd.cancelRequested() || cancelledInBox;
                return cancelled;
            })) {
            if (unreadable && file.isOpen())
                reportFailure();
            result.cancelled = cancelled;
            if (atLimit) {
                // A count that cannot be read is 0, and is no failure of the run.
                ContinueOnFailure counting;
                counting.step([&] { result.unvisitedLeft = file.unvisitedFromCurrent(); });
            }
            result.pageLimitReached = result.unvisitedLeft > 0;
            break;
        }
    }

    ahead.stop();
    frontEnd.runEnding();
    result.pages = pageCounter;
    return result;
}

} // namespace spindrel::crawl
