#include "crawl/VisitForecast.h"

#include "crawl/LinkPromise.h"
#include "crawl/LinkReadAhead.h"
#include "crawl/PageVisit.h"
#include "crawl/Scope.h"
#include "search/SearchFile.h"

#include <atomic>
#include <cmath>

namespace spindrel::crawl {
namespace {

std::atomic<std::size_t> pagesForeseen{0};

} // namespace

std::size_t PagesForeseenForTesting() {
    return pagesForeseen.load();
}

VisitForecast::VisitForecast(const std::vector<search::Keyword>& keywords,
                             const LinkPromise& promise, const Scope* scope)
    : keywords_(keywords), promise_(promise), scope_(scope) {}

std::int32_t VisitForecast::relevanceOf(const std::vector<std::int32_t>& counts) const {
    // Near enough to the visit's own score for a guess: the rounding of each step aside.
    if (keywords_.empty() || counts.size() != keywords_.size())
        return 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        sum += keywords_[i].importance / ImportanceDivisor * counts[i];
    const double whole = std::round(sum);
    if (!(whole >= 0.0 && whole <= 1e9))
        return 0;
    return std::int32_t(whole) / std::int32_t(keywords_.size());
}

std::vector<VisitForecast::Raised> VisitForecast::raisedBy(const search::SearchFile& file,
                                                           const PageReadAhead& page) const {
    pagesForeseen.fetch_add(1, std::memory_order_relaxed);
    std::vector<Raised> raised;
    if (!page.counts)
        return raised;
    const std::int32_t weight = file.foreseenPageWeight(relevanceOf(*page.counts));
    const text::LinkList& links = page.links;
    static const QString noAnchor;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const QStringView url = links[i];
        // The anchors' words are read with the page's links, on the reading threads.
        const std::int32_t said =
            i < page.anchorWords.size()
                ? promise_.foundWithWords(weight, page.anchorWords[i], links.size())
                : promise_.found(weight, i < links.anchors.size() ? links.anchors[i] : noAnchor,
                                 links.size());
        // Most links are found again for no more than before: the scope is asked last, and a
        // URL is copied out of the page's list only for a link that rises.
        const std::optional<std::int64_t> group = file.foreseenRise(url, said);
        if (!group)
            continue;
        QString kept = url.toString();
        if (scope_ != nullptr && !scope_->admits(kept))
            continue;
        const std::int64_t part = std::int64_t(said) + promise_.own(url);
        raised.push_back(Raised{std::move(kept), *group, part, file.foreseenLift(*group) + part});
    }
    return raised;
}

} // namespace spindrel::crawl
