#pragma once

#include "crawl/AnchorWords.h"
#include "crawl/LongRead.h"
#include "fetch/FetchRequest.h"
#include "search/CrawlPolicy.h"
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

// A keyword of this importance adds its count to a page's relevance unchanged.
inline constexpr double ImportanceDivisor = 5.0;

class LinkReadAhead;

// The time limit of every fetch a visit makes.
inline constexpr int VisitRequestTimeoutSeconds = 30;

// What the visit of one page found.
struct VisitResult {
    bool fetched = false;                  // a text was fetched and scored
    std::optional<std::int32_t> relevance; // the page's score, once fetched
    // The page's links, when its relevance is not negative; none when their list is shorter
    // than nine characters, which cannot hold a link worth keeping.
    text::LinkList links;
    // The words score of each of links' anchors (LinkPromise::anchorWords), when they were
    // read with the page ahead of its visit; else none.
    AnchorWords anchorWords;

    // What the fetch came to, for the visit's record.
    fetch::FetchDetails fetch;
    // search::reason::Scored once fetched, else the key of the reason the visit failed.
    QString outcome;
    QString failure; // the failed fetch's description
    QString title;   // of a fetched page
    // Each keyword's count as scoring counted it, in keyword order; -1 for one whose count
    // failed.
    std::vector<std::int32_t> counts;
};

// The words of the keywords a page's relevance counts, in keyword order: the keyword index is
// 16 bits wide, so at most the first 32767 keywords take part.
std::vector<QString> CountedKeywords(const std::vector<search::Keyword>& keywords);

// Fetches url, scores its text against the keywords and lists its links, read as `reading`
// says. Every wait runs pump: the fetch's, once after the fetch, once for each anchor after the
// first, and every few milliseconds while a long page is scored and parsed, or while its parse
// read ahead is waited for. The keyword counts and the links are taken from readAhead when the
// page was read there. Never fails.
VisitResult VisitPage(const QString& url, const std::vector<search::Keyword>& keywords,
                      fetch::Fetcher& fetcher, ui::EventPump& pump,
                      search::LinkReading reading = search::LinkReading::Literal,
                      LinkReadAhead* readAhead = nullptr);

} // namespace spindrel::crawl
