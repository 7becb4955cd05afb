#pragma once

#include "search/SearchFile.h"
#include "text/LinkExtraction.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::fetch {
class Fetcher;
}

namespace spindrel::crawl {

// The time limit of every fetch a visit makes.
inline constexpr int VisitRequestTimeoutSeconds = 30;

// What the visit of one page found.
struct VisitResult {
    bool fetched = false;                  // a text was fetched and scored
    std::optional<std::int32_t> relevance; // the page's score, once fetched
    // The page's links, when its relevance is not negative; none when their list is shorter
    // than nine characters, which cannot hold a link worth keeping.
    text::LinkList links;
};

// Fetches url, scores its text against the keywords and lists its links. Every wait runs pump:
// the fetch's, once after the fetch, and once for each anchor after the first. Never fails.
VisitResult VisitPage(const QString& url, const std::vector<search::Keyword>& keywords,
                      fetch::Fetcher& fetcher, ui::EventPump& pump);

} // namespace spindrel::crawl
