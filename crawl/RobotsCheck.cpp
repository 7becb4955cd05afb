#include "crawl/RobotsCheck.h"

#include "crawl/PageVisit.h"
#include "failure/Failure.h"
#include "fetch/FetchPlan.h"
#include "fetch/FetchRequest.h"
#include "fetch/Fetcher.h"
#include "fetch/RobotsFetch.h"
#include "fetch/UserAgent.h"
#include "search/CrawlPolicy.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace spindrel::crawl {

namespace {

struct Target {
    std::string host; // scheme://host:port
    std::string sent; // the URL as requested
};

std::optional<Target> targetOf(const QString& url) {
    try {
        const fetch::FetchRequest request = fetch::MakeFetchRequest(url, 0);
        return Target{fetch::HostOfTarget(request.target), request.target};
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace

RobotsCheck::RobotsCheck(fetch::Fetcher& fetcher, double delaySeconds)
    : fetcher_(fetcher), delaySeconds_(delaySeconds), userAgent_(fetcher.UserAgent()),
      productToken_(fetch::ProductToken(QString::fromStdString(userAgent_)).toStdString()) {}

bool RobotsCheck::allows(const QString& url, ui::EventPump& pump) {
    const std::optional<Target> target = targetOf(url);
    if (!target)
        return true;
    auto known = hosts_.find(target->host);
    if (known == hosts_.end()) {
        const std::string robotsUrl = fetch::RobotsUrlOf(target->sent);
        fetcher_.NoteRequestStarted(url);
        fetch::RobotsRules rules = fetch::FetchRobots(
            robotsUrl, userAgent_, productToken_, long(VisitRequestTimeoutSeconds) * 1000L, pump);
        if (const std::optional<double> crawlDelay = rules.crawlDelaySeconds();
            crawlDelay && *crawlDelay > delaySeconds_) {
            const double seconds = std::min(*crawlDelay, search::MaxDelaySeconds);
            fetcher_.SlowHost(url, std::chrono::milliseconds(std::int64_t(seconds * 1000.0)));
        }
        known = hosts_.emplace(target->host, std::move(rules)).first;
    }
    return known->second.allows(fetch::RobotsPathOf(target->sent));
}

bool RobotsCheck::knownToAllow(const QString& url) const {
    const std::optional<Target> target = targetOf(url);
    if (!target)
        return true;
    const auto known = hosts_.find(target->host);
    return known != hosts_.end() && known->second.allows(fetch::RobotsPathOf(target->sent));
}

} // namespace spindrel::crawl
