#include "crawl/VisitForecast.h"

#include "crawl/LinkPromise.h"
#include "crawl/LinkReadAhead.h"
#include "crawl/PageVisit.h"
#include "crawl/Scope.h"
#include "search/SearchFile.h"

#include <cmath>

namespace spindrel::crawl {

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
    std::vector<Raised> raised;
    if (!page.counts)
        return raised;
    const std::int32_t weight = file.foreseenPageWeight(relevanceOf(*page.counts));
    const text::LinkList& links = page.links;
    const std::function<std::int32_t(const QString&)> own = [this](const QString& url) {
        return promise_.own(url);
    };
    static const QString noAnchor;
    QString url;
    for (std::size_t i = 0; i < links.size(); ++i) {
        url = links[i].toString();
        const std::int32_t said = promise_.found(
            weight, i < links.anchors.size() ? links.anchors[i] : noAnchor, links.size());
        // Most links are found again for no more than before: the scope is asked last.
        const std::optional<std::int64_t> key = file.foreseenKey(url, said, own);
        if (key && (scope_ == nullptr || scope_->admits(url)))
            raised.push_back(Raised{url, *key});
    }
    return raised;
}

} // namespace spindrel::crawl
