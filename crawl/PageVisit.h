#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace spindrel::ui {
class Toolkit;
}

namespace spindrel::fetch {
class Fetcher;
}

namespace spindrel::crawl {

using fetch::Fetcher;

// The time limit of every fetch a visit makes.
inline constexpr int VisitRequestTimeoutSeconds = 30;

// What one visit came to, for front ends that count.
struct VisitOutcome {
    bool fetched = false; // a text was fetched and scored
    std::int32_t linksAdded = 0;
    std::int32_t duplicates = 0;
    // Cancel Search was pressed in one of its link boxes: the run ends after this visit.
    bool searchCancelled = false;
};

// One link of a crawl from fetch to stored score, on the current row of Globals::rsLinks.
// Keywords and Importances hold slots 0 to n; slot 0 is not used.
VisitOutcome VisitPage(const QString& url, const std::vector<QString>& Keywords,
                       const std::vector<std::int16_t>& Importances, Fetcher& fetcher,
                       ui::Toolkit& toolkit);

// Inserts the page's links into links through Globals::rsLinks, one message per link, until
// Cancel Search is pressed in one: the links after it are inserted without a message. Counts
// what became of them into outcome.
void HarvestLinks(const QString& PageText, const QString& BaseURL, ui::Toolkit& toolkit,
                  VisitOutcome* outcome = nullptr);

} // namespace spindrel::crawl
