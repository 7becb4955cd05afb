#include "crawl/PageVisit.h"

#include "crawl/LinkReadAhead.h"
#include "failure/ContinueOnFailure.h"
#include "failure/Failure.h"
#include "fetch/Fetcher.h"
#include "search/VisitReasons.h"
#include "text/HtmlLinkReader.h"
#include "text/LinkExtraction.h"
#include "text/PageTitle.h"
#include "text/TagStripping.h"
#include "toolkit/EventPump.h"
#include "toolkit/WorkBesidePump.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <optional>

namespace spindrel::crawl {

namespace {

// A list shorter than this cannot hold a link worth inserting.
constexpr qsizetype MinimumListLength = 9;
// To the nearest whole number, a half to the even neighbour, whatever the rounding mode.
double roundHalfEven(double value) {
    const double down = std::floor(value);
    // floor keeps the fraction from 0 up to 1 for negative values too: 2.5 gives 2, 3.5 gives 4,
    // and -2.5 has down -3 and gives -2.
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
        throw Failure(OverflowCode, QStringLiteral("Overflow"));
    return static_cast<std::int32_t>(whole);
}

// The page's title, and the count of each keyword into result; the relevance they make.
// counted: the counts of the page read ahead, when it was.
std::int32_t score(const QString& pageText, const std::vector<search::Keyword>& keywords,
                   ContinueOnFailure& mode, VisitResult& result,
                   std::optional<std::vector<std::int32_t>> counted) {
    mode.step([&] { result.title = text::PageTitle(pageText); });

    std::int32_t relevance = 0;
    const std::int16_t n = static_cast<std::int16_t>(
        std::min<std::size_t>(keywords.size(), std::numeric_limits<std::int16_t>::max()));

    // Counting strips the page once for all keywords; the counts are those of one
    // text::SearchForKW per keyword. Should that fail as a whole, each keyword is counted on its
    // own.
    std::optional<std::vector<std::int32_t>> counts = std::move(counted);
    if (n > 0 && !counts)
        mode.step([&] { counts = text::CountKeywords(pageText, CountedKeywords(keywords)); });

    result.counts.assign(std::size_t(n), -1);
    for (std::int16_t i = 0; i < n; ++i) {
        mode.step([&] {
            const search::Keyword& keyword = keywords[std::size_t(i)];
            const std::int32_t c =
                counts ? (*counts)[std::size_t(i)] : text::SearchForKW(pageText, keyword.text);
            result.counts[std::size_t(i)] = c;
            const double importance = keyword.importance;
            relevance = toRelevance(importance / ImportanceDivisor * c + relevance);
        });
    }

    mode.step([&] {
        if (n == 0)
            throw Failure(DivisionByZeroCode, QStringLiteral("Division by zero"));
        relevance /= n;
    });
    return relevance;
}

bool isLong(const QString& pageText) {
    return pageText.size() >= LongPageCharacters;
}

// Runs work beside pump when the page is long, else at once; alongside, when given, runs at the
// same time (it is given for long pages only).
void readInTurn(const QString& pageText, ui::EventPump& pump, const std::function<void()>& work,
                const std::function<void()>& alongside = {}) {
    if (!isLong(pageText)) {
        work();
        return;
    }
    const auto begun = [](const std::function<void()>& read) {
        return [&read] {
            LongReadBegins();
            read();
        };
    };
    ui::RunBesidePump(pump, begun(work), alongside ? begun(alongside) : std::function<void()>());
}

} // namespace

std::vector<QString> CountedKeywords(const std::vector<search::Keyword>& keywords) {
    const std::size_t n =
        std::min<std::size_t>(keywords.size(), std::numeric_limits<std::int16_t>::max());
    std::vector<QString> words;
    words.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        words.push_back(keywords[i].text);
    return words;
}

VisitResult VisitPage(const QString& url, const std::vector<search::Keyword>& keywords,
                      fetch::Fetcher& fetcher, ui::EventPump& pump, search::LinkReading reading,
                      LinkReadAhead* readAhead) {
    ContinueOnFailure mode;
    QString pageText;
    VisitResult result;

    fetcher.RequestTimeout = VisitRequestTimeoutSeconds;
    mode.step([&] {
        fetch::Fetcher::Page page = fetcher.fetchPage(url, pump);
        result.fetch = std::move(page.details);
        if (const Failure* failure = std::get_if<Failure>(&page.result)) {
            result.outcome = search::OutcomeOf(result.fetch.failure);
            result.failure = failure->description();
            return;
        }
        pageText = std::move(std::get<QString>(page.result));
    });
    pump.pumpEvents();
    if (result.fetch.failure == FetchFailure::TimedOut)
        return result;
    if (pageText.isEmpty()) {
        if (result.outcome.isEmpty())
            result.outcome = search::reason::Empty;
        return result;
    }
    result.fetched = true;
    result.outcome = search::reason::Scored;
    // What the html reader's read ahead gave, if the page was read there: its keyword counts
    // and its links.
    std::optional<PageReadAhead> ahead;
    if (readAhead && reading == search::LinkReading::Html)
        mode.step([&] { ahead = readAhead->take(url, pageText, pump); });
    // A long page's html is parsed while it is scored, unless it was read ahead. What the parse
    // throws is thrown where it was read before, in the step that lists the links.
    std::optional<text::HtmlLinkParse> parsedEarly;
    std::exception_ptr parseFailure;
    const bool parseEarly = reading == search::LinkReading::Html && isLong(pageText) && !ahead;
    const auto parse = [&] {
        try {
            parsedEarly = text::ParseHtmlLinks(pageText);
        } catch (...) {
            parseFailure = std::current_exception();
        }
    };

    std::int32_t relevance = 0;
    std::optional<std::vector<std::int32_t>> counted;
    if (ahead)
        counted = std::move(ahead->counts);
    // Scoring reads the whole page, and none of it pumps.
    readInTurn(
        pageText, pump,
        [&] { relevance = score(pageText, keywords, mode, result, std::move(counted)); },
        parseEarly ? std::function<void()>(parse) : std::function<void()>());
    result.relevance = relevance;

    if (relevance >= 0) {
        mode.step([&] {
            if (ahead) {
                result.links = std::move(ahead->links);
                result.anchorWords = std::move(ahead->anchorWords);
            } else if (reading != search::LinkReading::Html) {
                result.links = text::ListLinks(pageText, text::MakeBaseURL(url), pump);
            } else {
                if (parseFailure)
                    std::rethrow_exception(parseFailure);
                std::optional<text::HtmlLinkParse> parse = std::move(parsedEarly);
                if (!parse)
                    readInTurn(pageText, pump, [&] { parse = text::ParseHtmlLinks(pageText); });
                result.links =
                    text::ListParsedHtmlLinks(*parse, pageText, text::MakeBaseURL(url), pump);
            }
            if (result.links.joined.size() < MinimumListLength) {
                result.links = {};
                result.anchorWords.clear();
            }
        });
    }
    return result;
}

} // namespace spindrel::crawl
