/*
 * Decides whether robots.txt lets a URL be visited, from fetches started either ahead of the visit
 * or at it. A host's answer moves from fetches_ into hosts_, or the host is noted in failedAhead_
 * when an early fetch reached no server. check waits for the answer it needs, while fetchAhead
 * starts and poll collects the others. Whenever these change what is running, holdPlaces tells the
 * fetcher how many places to leave free.
 */
#include "crawl/RobotsCheck.h"

#include "crawl/PageVisit.h"
#include "failure/Failure.h"
#include "fetch/FetchPlan.h"
#include "fetch/FetchRequest.h"
#include "fetch/Fetcher.h"
#include "fetch/Politeness.h"
#include "fetch/UserAgent.h"
#include "search/CrawlPolicy.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

namespace spindrel::crawl {

namespace {

struct Target {
    std::string host; // scheme://host:port
    std::string sent; // the URL as requested
};

// Gives nothing for a URL no request can be made from, which check and knownToAllow both treat as
// allowed.
std::optional<Target> targetOf(const QString& url) {
    try {
        const fetch::FetchRequest request = fetch::MakeFetchRequest(url, 0);
        return Target{fetch::HostOfTarget(request.target), request.target};
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// A fetch that ended this way made no request a server answered: at the visit, the host may
// answer.
bool reachedNoServer(FetchFailure failure) {
    return failure == FetchFailure::Refused || failure == FetchFailure::NameNotFound ||
           failure == FetchFailure::ConnectionFailed;
}

} // namespace

RobotsCheck::RobotsCheck(fetch::Fetcher& fetcher, double delaySeconds)
    : fetcher_(fetcher), delaySeconds_(delaySeconds), userAgent_(fetcher.UserAgent()),
      productToken_(fetch::ProductToken(QString::fromStdString(userAgent_)).toStdString()) {}

RobotsCheck::~RobotsCheck() {
    fetches_.abandonAllBut({});
    // The fetcher is only referenced here and may serve on afterwards, so the places held in it
    // are given back.
    fetcher_.HoldPlacesAhead(0);
}

void RobotsCheck::start(const std::string& key, const std::string& sent) {
    fetcher_.NoteRequestStarted(QString::fromStdString(sent));
    fetches_.start(key, fetch::RobotsUrlOf(sent), userAgent_, productToken_,
                   fetcher_.TimeoutMs(VisitRequestTimeoutSeconds));
}

void RobotsCheck::settle(const std::string& key, fetch::RobotsAnswer answer) {
    if (const std::optional<double> crawlDelay = answer.rules.crawlDelaySeconds();
        crawlDelay && *crawlDelay > delaySeconds_) {
        // With a run delay of 1 second, a Crawl-delay of 2.5 gives 2500 milliseconds, provided
        // MaxDelaySeconds is no lower.
        const double seconds = std::min(*crawlDelay, search::MaxDelaySeconds);
        fetcher_.SlowHost(QString::fromStdString(key),
                          std::chrono::milliseconds(std::int64_t(seconds * 1000.0)));
    }
    hosts_.insert_or_assign(key, std::move(answer));
    // Set for answers a visit waited for too, so the next poll reports those as well.
    read_ = true;
}

void RobotsCheck::keep(const std::string& key, fetch::RobotsAnswer answer) {
    if (reachedNoServer(answer.failure))
        failedAhead_.insert(key);
    else
        settle(key, std::move(answer));
}

void RobotsCheck::holdPlaces() {
    std::size_t held = fetches_.running();
    // The current host's fetch uses the visit's own place: of three running fetches that include
    // it, two hold places.
    if (!current_.empty() && fetches_.runs(current_))
        --held;
    fetcher_.HoldPlacesAhead(held);
}

RobotsVerdict RobotsCheck::check(const QString& url, ui::EventPump& pump) {
    const std::optional<Target> target = targetOf(url);
    if (!target)
        return {};
    current_ = target->host;
    auto known = hosts_.find(target->host);
    if (known == hosts_.end()) {
        // A fetch made ahead may have ended since the last poll. If it reached no server, keep
        // leaves the host out of hosts_ and the block below fetches again.
        if (std::optional<fetch::RobotsAnswer> ended = fetches_.take(target->host))
            keep(target->host, std::move(*ended));
        known = hosts_.find(target->host);
    }
    if (known == hosts_.end()) {
        // Made again now when it was made ahead and reached no server.
        failedAhead_.erase(target->host);
        if (!fetches_.holds(target->host))
            start(target->host, target->sent);
        holdPlaces();
        // Should poll or abandonAhead run from the pump during the wait, this name makes them
        // leave the host's fetch alone.
        waitingFor_ = target->host;
        fetch::RobotsAnswer answer = fetches_.wait(target->host, pump);
        waitingFor_.clear();
        // settle rather than keep: at the visit any answer is final, and the lookup after it
        // relies on the host being in hosts_.
        settle(target->host, std::move(answer));
        holdPlaces();
        known = hosts_.find(target->host);
    }
    const fetch::RobotsAnswer& answer = known->second;
    return RobotsVerdict{answer.rules.allows(fetch::RobotsPathOf(target->sent)), answer.failure,
                         answer.status};
}

bool RobotsCheck::knownToAllow(const QString& url) const {
    const std::optional<Target> target = targetOf(url);
    if (!target)
        return true;
    const auto known = hosts_.find(target->host);
    return known != hosts_.end() && known->second.rules.allows(fetch::RobotsPathOf(target->sent));
}

void RobotsCheck::fetchAhead(const std::vector<QString>& upcoming) {
    try {
        bool first = true;
        for (const QString& url : upcoming) {
            const std::optional<Target> target = targetOf(url);
            // Exchanged before the skip below, so that a second URL never passes for the visit's
            // own when the first has no target.
            const bool own = std::exchange(first, false);
            if (!target)
                continue;
            if (own) {
                // The current host's fetch, made ahead, now has a place of its own: the one it
                // held ahead is free for the next host.
                current_ = target->host;
                holdPlaces();
            }
            if (hosts_.count(target->host) != 0 || failedAhead_.count(target->host) != 0 ||
                fetches_.holds(target->host))
                continue;
            // Upcoming links are in walk order, so stopping here leaves the free places to the
            // soonest visits.
            if (!own && fetcher_.PlacesFreeAhead() == 0)
                break;
            start(target->host, target->sent);
            holdPlaces();
        }
    } catch (const std::bad_alloc&) {
        // Fetching ahead only saves time; each visit fetches what it needs.
    }
}

bool RobotsCheck::poll() {
    try {
        if (fetches_.poll()) {
            // The answer a visit waits for is its own to take.
            for (auto& [key, answer] : fetches_.takeAnswersBut(waitingFor_))
                keep(key, std::move(answer));
            holdPlaces();
        }
    } catch (const std::bad_alloc&) {
        // Kept at the next poll, or at the host's visit.
    }
    // Reading the flag clears it: several answers settled between two polls are reported by a
    // single true.
    return std::exchange(read_, false);
}

void RobotsCheck::abandonAhead() {
    fetches_.abandonAllBut(waitingFor_);
    holdPlaces();
}

} // namespace spindrel::crawl
