#include "crawl/WalkAhead.h"

#include "crawl/CrawlEngine.h"
#include "crawl/PageVisit.h"
#include "fetch/FetchLimits.h"
#include "fetch/Inet.h"
#include "store/Dates.h"
#include "store/Recordset.h"

#include <algorithm>
#include <new>
#include <vector>

namespace spindrel::crawl {

WalkAhead::WalkAhead(fetch::Fetcher& inet, RunFrontEnd& frontEnd, ui::Toolkit& toolkit)
    : inet_(inet), frontEnd_(frontEnd), watched_(toolkit, [this] { watch(); }),
      inetPump_(inet.setEventPump(watched_)) {}

WalkAhead::~WalkAhead() {
    inet_.AbandonAhead();
    inet_.setEventPump(inetPump_);
}

void WalkAhead::stop() {
    stopped_ = true;
    inet_.AbandonAhead();
}

void WalkAhead::watch() {
    if (!stopped_ && frontEnd_.cancelRequested())
        stop();
}

void WalkAhead::visiting(store::Recordset& links, const QString& url, std::int32_t visitsLeft) {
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
        for (const QVariant& next :
             links.PeekNextEqual(QStringLiteral("searched"), QVariant(store::NeverSearched()),
                                 links.FieldIndex(QStringLiteral("URL")), further))
            if (next.typeId() == QMetaType::QString)
                upcoming.push_back(next.toString());
        inet_.FetchAhead(upcoming, crawl::VisitRequestTimeoutSeconds);
    } catch (const store::Failure&) {
        inet_.AbandonAhead();
    } catch (const std::bad_alloc&) {
        inet_.AbandonAhead();
    }
}

} // namespace spindrel::crawl
