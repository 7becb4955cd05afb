#include "crawl/PageVisit.h"

#include "fetch/Inet.h"
#include "store/ContinueOnFailure.h"
#include "store/Dates.h"
#include "store/Failure.h"
#include "store/Globals.h"
#include "store/Recordset.h"
#include "text/LinkExtraction.h"
#include "text/TagStripping.h"
#include "toolkit/Toolkit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace spindrel::crawl {

namespace {

// A keyword of this importance adds its count unchanged.
constexpr double ImportanceDivisor = 5.0;
// A list shorter than this cannot hold a link worth inserting.
constexpr qsizetype MinimumListLength = 9;
// A keyword without a matching importance slot.
constexpr std::int32_t SubscriptOutOfRangeCode = 9;
// An average over no keywords.
constexpr std::int32_t DivisionByZeroCode = 11;

// The recordset the crawl walks; a visit without one fails its database steps.
store::Recordset& currentLinks() {
    if (!Globals::rsLinks)
        throw store::Failure(store::ObjectClosedCode,
                             QStringLiteral("The links of the search are not open."));
    return *Globals::rsLinks;
}

// To the nearest whole number, a half to the even neighbour, whatever the rounding mode.
double roundHalfEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction < 0.5)
        return down;
    if (fraction > 0.5)
        return down + 1.0;
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

std::int32_t toRelevance(double sum) {
    const double whole = roundHalfEven(sum);
    if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
          whole <= std::numeric_limits<std::int32_t>::max()))
        throw store::Failure(store::OverflowCode, QStringLiteral("Overflow"));
    return static_cast<std::int32_t>(whole);
}

} // namespace

VisitOutcome VisitPage(const QString& url, const std::vector<QString>& Keywords,
                       const std::vector<std::int16_t>& Importances, Fetcher& fetcher,
                       ui::Toolkit& toolkit) {
    store::ContinueOnFailure mode;
    QString PageText;
    VisitOutcome outcome;

    fetcher.RequestTimeout = VisitRequestTimeoutSeconds;
    mode.step([&] { PageText = fetcher.fetch(url); });
    toolkit.pumpEvents();
    if (mode.lastCode() == fetch::RequestTimedOutCode) {
        mode.clear();
        return outcome;
    }
    if (PageText.isEmpty())
        return outcome;
    outcome.fetched = true;

    std::int32_t relevance = 0;
    // The keyword index is 16 bits wide, so at most 32767 keywords take part.
    const std::int16_t n = static_cast<std::int16_t>(std::min<std::size_t>(
        Keywords.empty() ? 0 : Keywords.size() - 1, std::numeric_limits<std::int16_t>::max()));

    // Counting strips the page once for all keywords; the counts are those of one text::SearchForKW
    // per keyword. Should that fail as a whole, each keyword is counted on its own.
    std::optional<std::vector<std::int32_t>> counts;
    if (n > 0)
        mode.step([&] {
            counts = text::CountKeywords(
                PageText, std::vector<QString>(Keywords.begin() + 1, Keywords.begin() + 1 + n));
        });

    for (int i = 1; i <= n; ++i) {
        mode.step([&] {
            const std::int32_t c =
                counts ? (*counts)[i - 1] : text::SearchForKW(PageText, Keywords[i]);
            if (static_cast<std::size_t>(i) >= Importances.size())
                throw store::Failure(SubscriptOutOfRangeCode,
                                     QStringLiteral("The keyword has no importance."));
            const double importance = Importances[i];
            relevance = toRelevance(importance / ImportanceDivisor * c + relevance);
        });
    }

    mode.step([&] {
        if (n == 0)
            throw store::Failure(DivisionByZeroCode, QStringLiteral("Division by zero"));
        relevance /= n;
    });

    mode.step([&] { currentLinks().Collect(QStringLiteral("relevance"), relevance); });

    if (relevance >= 0) {
        mode.step([&] {
            const QString BaseURL = text::MakeBaseURL(url);
            HarvestLinks(PageText, BaseURL, toolkit, &outcome);
        });
    }
    return outcome;
}

void HarvestLinks(const QString& PageText, const QString& BaseURL, ui::Toolkit& toolkit,
                  VisitOutcome* outcome) {
    store::ContinueOnFailure mode;
    QString list;

    mode.step([&] { list = text::GetLinks(PageText, BaseURL, toolkit); });
    if (list.size() < MinimumListLength)
        return;

    const QVariant neverSearched = QVariant(store::NeverSearched());
    const QVariant noRelevance = QVariant(int(0));
    const QVariant notStarting = QVariant(false);
    // The four fields are found by name once; a recordset that cannot name them fails every
    // write, as a write by name would.
    constexpr std::size_t Unknown = std::numeric_limits<std::size_t>::max();
    std::size_t urlField = Unknown, relevanceField = Unknown, startingField = Unknown,
                searchedField = Unknown;
    mode.step([&] {
        const store::Recordset& links = currentLinks();
        urlField = links.FieldIndex(QStringLiteral("URL"));
        relevanceField = links.FieldIndex(QStringLiteral("relevance"));
        startingField = links.FieldIndex(QStringLiteral("starting"));
        searchedField = links.FieldIndex(QStringLiteral("searched"));
    });
    // Entries are taken off the front one at a time; walking a position through the list does
    // the same without copying the rest of a long list at every entry.
    qsizetype start = 0;
    bool showing = true;
    for (;;) {
        const qsizetype bar = list.indexOf(QLatin1Char('|'), start);
        const QString entry = list.mid(start, bar < 0 ? -1 : bar - start);

        bool duplicate = false;
        // Without a new row the writes would land on the visited page's row, so they are
        // skipped together with the Update.
        if (mode.step([&] { currentLinks().AddNew(); })) {
            store::Recordset& links = *Globals::rsLinks;
            mode.step([&] { links.CollectAt(urlField, entry); });
            mode.step([&] { links.CollectAt(relevanceField, noRelevance); });
            mode.step([&] { links.CollectAt(startingField, notStarting); });
            mode.step([&] { links.CollectAt(searchedField, neverSearched); });
            mode.step([&] {
                if (std::optional<store::Failure> failure = links.UpdateOrFailure()) {
                    duplicate = failure->code() == store::DuplicateLinkCode;
                    mode.record(*failure);
                }
            });
        }

        if (outcome)
            ++(duplicate ? outcome->duplicates : outcome->linksAdded);
        if (showing && toolkit.messageBox(
                           entry + (duplicate ? QStringLiteral(" rejected as duplicate")
                                              : QStringLiteral(" added")),
                           ui::MessageButtons::OkCancelSearch) == ui::MessageAnswer::CancelSearch) {
            // The page is still stored whole, with every link; only the boxes stop.
            showing = false;
            if (outcome)
                outcome->searchCancelled = true;
        }
        toolkit.pumpEvents();

        if (bar < 0)
            break;
        start = bar + 1;
    }
}

} // namespace spindrel::crawl
