#include "crawl/WalkAhead.h"

#include "crawl/CrawlEngine.h"
#include "crawl/PageVisit.h"
#include "fetch/FetchLimits.h"
#include "fetch/Fetcher.h"
#include "search/SearchFile.h"
#include "store/Failure.h"

#include <algorithm>
#include <new>
#include <vector>

namespace spindrel::crawl {

WalkAhead::WalkAhead(fetch::Fetcher& fetcher, RunFrontEnd& frontEnd, ui::Toolkit& toolkit)
    : fetcher_(fetcher), frontEnd_(frontEnd), watched_(toolkit, [this] { watch(); }) {}

WalkAhead::~WalkAhead() {
    fetcher_.AbandonAhead();
}

void WalkAhead::stop() {
    stopped_ = true;
    fetcher_.AbandonAhead();
}

void WalkAhead::watch() {
    if (!stopped_ && frontEnd_.cancelRequested())
        stop();
}

void WalkAhead::visiting(search::SearchFile& file, const QString& url, std::int32_t visitsLeft) {
    if (stopped_)
        return;
    try {
        std::vector<QString> upcoming{url};
        const std::size_t further =
            std::min<std::size_t>(fetch::MaxTransfersInFlight - 1,
                                  visitsLeft > 0 ? static_cast<std::size_t>(visitsLeft) : 0);
        // The walk goes on at the first link not yet visited, and every link before the
        // current one has been: the next visits are the unvisited links after it, in table
        // order, with the links this visit adds behind them.
        for (QString& next : file.nextUnvisitedUrls(further))
            if (!wanted_ || wanted_(next))
                upcoming.push_back(std::move(next));
        fetcher_.FetchAhead(upcoming, crawl::VisitRequestTimeoutSeconds);
    } catch (const store::Failure&) {
        fetcher_.AbandonAhead();
    } catch (const std::bad_alloc&) {
        fetcher_.AbandonAhead();
    }
}

} // namespace spindrel::crawl
