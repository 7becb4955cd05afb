#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spindrel::search {
class SearchFile;
struct Keyword;
} // namespace spindrel::search

namespace spindrel::crawl {

class LinkPromise;
class Scope;
struct PageReadAhead;

// How many pages the forecasts of this process have worked out so far.
std::size_t PagesForeseenForTesting();

// What the visit of a page read ahead will most likely do to a best-first walk: the links it
// will raise, with the keys the walk will then give them. The page's relevance comes from its
// keyword counts, what it says of each link from that relevance, its link count and the
// link's anchor, as the visit will store them; the groups' lifts are taken as they stand,
// though the visit moves them. Only a guess of what to fetch ahead: the walk itself never
// follows it.
class VisitForecast {
public:
    // scope: the links the run keeps (null: every link). All three outlive the forecast.
    VisitForecast(const std::vector<search::Keyword>& keywords, const LinkPromise& promise,
                  const Scope* scope);

    struct Raised {
        QString url;
        std::int64_t group = 0; // the walk's group of url
        std::int64_t part = 0;  // its key but for its group's lift: what the pages say of it
        std::int64_t key = 0;   // part plus the group's lift as it stood
    };
    // The links of page whose keys its visit would raise, in the page's order.
    std::vector<Raised> raisedBy(const search::SearchFile& file, const PageReadAhead& page) const;

private:
    // The page's relevance from its counts, as its visit will score it.
    std::int32_t relevanceOf(const std::vector<std::int32_t>& counts) const;

    const std::vector<search::Keyword>& keywords_;
    const LinkPromise& promise_;
    const Scope* scope_;
};

} // namespace spindrel::crawl
