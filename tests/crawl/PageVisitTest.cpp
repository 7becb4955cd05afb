// The page visit's fetch and scoring, against pages served on loopback.
#include "tests/crawl/PageVisitFixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

// Visits loopback pages with chosen keywords and checks the relevance and time stamp that end up
// in the visited row. Each test serves its pages, writes starting rows with prepare, visits, calls
// finish and then mostly reads the file back. Starting rows often carry a relevance that the visit
// should not produce, so that a value left alone can be told from one written. The sign of the
// score also decides whether links are harvested: zero lets them in, a negative score does not.
class PageVisit : public PageVisitFixture {};

struct ScoreCase {
    const char* name;
    // At most three entries, because each one takes its word from Words by position.
    std::vector<std::pair<std::int16_t, int>> importanceAndCount; // per keyword, in order
    int stored;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const ScoreCase& c, std::ostream* out) { *out << c.name; }
};

// Keywords that are no part of one another and of the page's markup.
const char* const Words[] = {"amber", "basalt", "cobalt"};

class WorkedExamples : public PageVisitFixture, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(WorkedExamples, StoreTheRelevanceThatPerKeywordRoundingGives) {
    const ScoreCase& score = GetParam();
    // Each keyword occurs the given number of times in the text, and once more inside a tag,
    // where it must not count.
    std::string body = "<html><head><title>t</title></head><body>";
    std::vector<Keyword> keywords;
    for (std::size_t i = 0; i < score.importanceAndCount.size(); ++i) {
        const auto [importance, count] = score.importanceAndCount[i];
        // The class attribute puts the word inside the tag, so counting markup would raise every
        // count by one.
        body += "<p class=\"" + std::string(Words[i]) + "\">" + repeated(Words[i], count) + "</p>";
        keywords.push_back({QString::fromLatin1(Words[i]), importance});
    }
    body += "</body></html>";
    server.page("/page.html", body);
    const QString url = server.qurl("/page.html");
    // No case expects 99, so a visit that failed to store its score would be caught.
    prepare({start(url, 99)});

    visit(url, keywords);
    finish();

    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].relevance, score.stored);
    EXPECT_EQ(rows[0].searched, stampText());
    EXPECT_TRUE(rows[0].starting);
    EXPECT_EQ(server.hits("/page.html"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scores, WorkedExamples,
    ::testing::Values(ScoreCase{"OneKeywordCountsUnchangedAtImportanceFive", {{5, 3}}, 3},
                      ScoreCase{"TwoOfSevenOnceEach", {{7, 1}, {7, 1}}, 1},
                      ScoreCase{"TwoOfThreeOnceEach", {{3, 1}, {3, 1}}, 1},
                      ScoreCase{"ThreeOfTwoOnceEachVanish", {{2, 1}, {2, 1}, {2, 1}}, 0},
                      ScoreCase{"RoundedAfterEveryKeyword", {{8, 3}, {4, 2}}, 3},
                      ScoreCase{"AverageTruncated", {{10, 10}, {1, 0}, {1, 0}}, 6},
                      ScoreCase{"SmallContributionRoundsToZero", {{1, 2}}, 0},
                      ScoreCase{"CountCappedAtTen", {{10, 25}}, 20},
                      ScoreCase{"NoKeywordOnThePage", {{10, 0}, {5, 0}}, 0}),
    ::testing::PrintToStringParamName());

TEST_F(PageVisit, SetsTheRequestTimeOutToThirtySecondsOnEveryVisit) {
    server.page("/page.html", "<p>amber</p>");
    server.respond("/gone.html", 404, "text/html", "not here");
    const QString page = server.qurl("/page.html");
    const QString gone = server.qurl("/gone.html");
    prepare({start(page), start(gone)});

    for (const QString& url : {page, gone}) {
        // Set to another value before each visit, so that the 30 must come from that visit and not
        // from the one before. The second address answers 404, which shows that a failing fetch
        // sets it too.
        inet.RequestTimeout = 5;
        visit(url, {{QStringLiteral("amber"), 5}});
        EXPECT_EQ(inet.RequestTimeout, 30) << url.toStdString();
    }
    finish();
}

TEST_F(PageVisit, AFetchThatGivesNoTextStoresNothingAndShowsNothing) {
    // The body holds a link and three ambers. If it were scored at importance 10 it would give 6,
    // not the 7 already in the row, and the link would bring a message.
    const std::string links = "<a href=\"other.html\">amber</a> amber amber";
    server.respond("/missing.html", 404, "text/html", links);
    server.respond("/error.html", 500, "text/html", links);
    server.respond("/empty.html", 200, "text/html", "");
    server.respond("/picture.png", 200, "image/png", links);
    const std::vector<QString> urls = {server.qurl("/missing.html"), server.qurl("/error.html"),
                                       server.qurl("/empty.html"), server.qurl("/picture.png"),
                                       QStringLiteral("http://127.0.0.1:9/refused.html")};
    std::vector<LinkRow> rows;
    for (const QString& url : urls)
        rows.push_back(start(url, 7));
    prepare(rows);

    for (const QString& url : urls)
        visit(url, {{QStringLiteral("amber"), 10}});
    finish();

    const auto stored = readLinks(file);
    ASSERT_EQ(stored.size(), urls.size());
    for (const LinkRow& row : stored) {
        EXPECT_EQ(row.relevance, 7) << row.url.toStdString();
        // The relevance stays as it was, but the row is still stamped as searched.
        EXPECT_EQ(row.searched, stampText()) << row.url.toStdString();
    }
    EXPECT_TRUE(folder.toolkit().messages().empty());
}

TEST_F(PageVisit, ANegativeRelevanceIsStoredTruncatedTowardZeroAndKeepsTheLinksOut) {
    // -8 from the first keyword, -1 from the second: -9 over two keywords is -4.
    server.page("/page.html",
                "<p>" + repeated("amber", 4) + "basalt</p><a href=\"next.html\">x</a>");
    const QString url = server.qurl("/page.html");
    prepare({start(url)});

    visit(url, {{QStringLiteral("amber"), -10}, {QStringLiteral("basalt"), -5}});
    finish();

    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 1u);
    // Dividing -9 by 2 gives -4.5; rounding down instead of toward zero would store -5.
    EXPECT_EQ(rows[0].relevance, -4);
    EXPECT_TRUE(folder.toolkit().messages().empty());
}

TEST_F(PageVisit, AnEmptyKeywordsTableScoresZeroAndHarvestsTheLinks) {
    server.page("/page.html", "<p>anything at all</p><a href=\"next.html\">next</a>");
    const QString url = server.qurl("/page.html");
    // Starts at 5 so that the stored 0 is seen to be written by the visit.
    prepare({start(url, 5)});

    // The crawl hands a search without keywords over as one empty keyword of importance 0.
    visit(url, {{QString(), 0}});
    finish();

    const auto rows = readLinks(file);
    // A score of zero is enough for harvesting, so the linked page gets its row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].relevance, 0);
    EXPECT_EQ(rows[1].url, server.qurl("/next.html"));
    EXPECT_EQ(messageTexts(), std::vector<QString>{server.qurl("/next.html") + " added"});
}

} // namespace
} // namespace spindrel::test
