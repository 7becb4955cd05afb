// Link harvesting at the end of a page visit: rows added, duplicates refused, one message each.
#include "tests/crawl/PageVisitFixture.h"

#include "failure/Failure.h"

#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

// Visits one served page at a time and checks what its links leave behind: the rows in the search
// file, the message for each link and the pumps between messages. A typical test fills the file
// with prepare(), runs visit(), then calls finish() before it reads the rows, because the visited
// row may still hold values that only a move off it stores. Tests that look at the file earlier,
// or that must not let that store happen, leave this order on purpose. Links found are only
// stored, not followed, so their targets need not exist.
class Harvest : public PageVisitFixture {};

// The 5 does not multiply the count: below, one "amber" on a page gives relevance 1 and three give
// 3.
const std::vector<Keyword> Amber = {{QStringLiteral("amber"), 5}};

TEST_F(Harvest, AddsEveryLinkInAnchorOrderAsANewUnvisitedRowWithOneMessageAndPumpEach) {
    // Each anchor tries one rule of resolving against /dir/page.html: "first.html" becomes
    // /dir/first.html, "../up.html#part" becomes /up.html without its fragment, and
    // "/root.html?x=1" becomes /root.html without its query. The upper-case tag with single quotes
    // is read like the others, and the mailto link yields neither row nor message.
    server.page("/dir/page.html", "<p>amber</p>"
                                  "<a href=\"first.html\">1</a>"
                                  "<A HREF='http://example.test/abs.html'>2</A>"
                                  "<a href=\"mailto:someone@example.test\">mail</a>"
                                  "<a href=\"../up.html#part\">3</a>"
                                  "<a href=\"/root.html?x=1\">4</a>");
    const QString url = server.qurl("/dir/page.html");
    prepare({start(url)});
    std::vector<long> pumpsAtMessage;
    // The pump count is noted while each message is being shown, so a pump that belongs to a
    // message shows up only in the next reading.
    folder.toolkit().onMessage([&](const ui::RecordedMessage&) {
        pumpsAtMessage.push_back(folder.toolkit().pumpCount());
    });

    visit(url, Amber);
    // Taken before finish(), so that it closes the count for the last message, which has no later
    // message to compare with.
    const long pumpsAtEnd = folder.toolkit().pumpCount();
    finish();

    const std::vector<QString> expected = {server.qurl("/dir/first.html"),
                                           QStringLiteral("http://example.test/abs.html"),
                                           server.qurl("/up.html"), server.qurl("/root.html")};
    const auto rows = readLinks(file);
    // An assertion that stops the test, since the loop below indexes the rows. Row 0 is the
    // visited page, which puts link i in row i + 1.
    ASSERT_EQ(rows.size(), 1 + expected.size());
    EXPECT_EQ(rows[0].relevance, 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i + 1].url, expected[i]);
        EXPECT_FALSE(rows[i + 1].starting);
        EXPECT_EQ(rows[i + 1].relevance, 0);
        EXPECT_EQ(rows[i + 1].searched, NeverSearchedText);
    }
    const auto& messages = folder.toolkit().messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].text, expected[i] + " added");
        EXPECT_EQ(messages[i].title, ui::ProgramName);
        EXPECT_EQ(messages[i].buttons, ui::MessageButtons::OkCancelSearch);
    }
    // Exactly one pump after each message, and none between the messages otherwise.
    for (std::size_t i = 1; i < pumpsAtMessage.size(); ++i)
        EXPECT_EQ(pumpsAtMessage[i] - pumpsAtMessage[i - 1], 1) << i;
    EXPECT_EQ(pumpsAtEnd - pumpsAtMessage.back(), 1);
}

TEST_F(Harvest, ALinkTwiceOnAPageIsAddedOnceThenRejectedAndTheNextNewLinkIsAdded) {
    // The second link differs from the first only by its fragment, which is dropped, so both come
    // out as /same.html. The third link shows that a refused row does not keep the next one from
    // being added.
    server.page("/page.html", "<a href=\"same.html\">a</a><a href=\"same.html#again\">b</a>"
                              "<a href=\"other.html\">c</a>");
    const QString url = server.qurl("/page.html");
    prepare({start(url)});

    visit(url, Amber);
    finish();

    const QString same = server.qurl("/same.html");
    const QString other = server.qurl("/other.html");
    EXPECT_EQ(
        messageTexts(),
        (std::vector<QString>{same + " added", same + " rejected as duplicate", other + " added"}));
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].url, same);
    EXPECT_EQ(rows[2].url, other);
}

TEST_F(Harvest, ALinkToAStartingUrlIsRejectedAndTheStartingRowKeepsItsValues) {
    server.page("/page.html", "<a href=\"home.html\">home</a>");
    const QString url = server.qurl("/page.html");
    const QString home = server.qurl("/home.html");
    // Every value differs from what a newly added link gets (not starting, relevance 0, never
    // searched), so overwriting the row instead of refusing the link would show in at least one of
    // the checks.
    const LinkRow homeRow{home, true, 4, QStringLiteral("2023-01-02 03:04:05")};
    // The page to visit comes first because visit() walks to the first unvisited row and asserts
    // that it is this URL.
    prepare({start(url), homeRow});

    visit(url, Amber);
    finish();

    EXPECT_EQ(messageTexts(), std::vector<QString>{home + " rejected as duplicate"});
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].url, homeRow.url);
    EXPECT_EQ(rows[1].starting, homeRow.starting);
    EXPECT_EQ(rows[1].relevance, homeRow.relevance);
    EXPECT_EQ(rows[1].searched, homeRow.searched);
}

TEST_F(Harvest, TheFirstNewRowStoresTheVisitedPagesStampAndRelevance) {
    server.page("/page.html", "<p>amber amber amber</p><a href=\"next.html\">n</a>");
    const QString url = server.qurl("/page.html");
    prepare({start(url)});
    std::vector<LinkRow> seenAtFirstMessage;
    // Reads the file from within the first message, while the search is still open on the visited
    // row. Reading after finish() would prove nothing, as moving off the row stores the stamp and
    // relevance anyway.
    folder.toolkit().onMessage([&](const ui::RecordedMessage&) {
        if (seenAtFirstMessage.empty())
            seenAtFirstMessage = readLinks(file);
    });

    visit(url, Amber);
    // No move off the row yet: what the file shows was stored by harvesting itself.
    ASSERT_EQ(seenAtFirstMessage.size(), 2u);
    EXPECT_EQ(seenAtFirstMessage[0].searched, stampText());
    EXPECT_EQ(seenAtFirstMessage[0].relevance, 3);
    EXPECT_EQ(seenAtFirstMessage[1].url, server.qurl("/next.html"));
    finish();
}

// The messages also fix the number of rows expected, one for each plus the visited page, so a case
// may list only "added" messages. A rejected duplicate would have a message but no row.
struct ListCase {
    const char* name;
    const char* anchors;
    std::vector<QString> messages;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

class ShortLists : public PageVisitFixture, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ShortLists, AListShorterThanNineCharactersIsIgnoredWhole) {
    server.page("/page.html", GetParam().anchors);
    const QString url = server.qurl("/page.html");
    prepare({start(url)});

    visit(url, Amber);
    finish();

    EXPECT_EQ(messageTexts(), GetParam().messages);
    EXPECT_EQ(readLinks(file).size(), 1 + GetParam().messages.size());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ShortLists,
    ::testing::Values(ListCase{"NoAnchor", "<p>amber</p>", {}},
                      ListCase{"OnlyMail", "<a href=\"mailto:a@b.test\">m</a>", {}},
                      ListCase{"EightCharacters", "<a href=\"http://a\">a</a>", {}},
                      ListCase{
                          "NineCharacters", "<a href=\"http://ab\">a</a>", {"http://ab added"}},
                      ListCase{"TwoShortEntriesMakeALongList",
                               "<a href=\"http://a\">a</a><a href=\"http://b\">b</a>",
                               {"http://a added", "http://b added"}}),
    ::testing::PrintToStringParamName());

// A "|" within a link cannot split it: the link is one entry, its bars written %7C.
TEST_F(Harvest, ALinkHoldingBarsIsOneEntryWithItsBarsEscaped) {
    // The first link holds what looks like a second URL behind its bars, and the other ends in a
    // bar. Splitting at bars would change the number of messages and rows, which must stay at two
    // links.
    server.page("/page.html", "<a href=\"http://h.test/x||http://h.test/y\">x</a>"
                              "<a href=\"http://h.test/z|\">z</a>");
    const QString url = server.qurl("/page.html");
    prepare({start(url)});

    visit(url, Amber);
    finish();

    EXPECT_EQ(messageTexts(), (std::vector<QString>{"http://h.test/x%7C%7Chttp://h.test/y added",
                                                    "http://h.test/z%7C added"}));
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].url, QStringLiteral("http://h.test/z%7C"));
    EXPECT_EQ(rows[2].searched, NeverSearchedText);
}

TEST_F(Harvest, ALockedFileRefusesEveryRowWithoutChangingAnyAndEachLinkStillGetsItsMessage) {
    server.page("/page.html", "<p>amber</p><a href=\"a.html\">a</a><a href=\"b.html\">b</a>");
    const QString url = server.qurl("/page.html");
    // The row starts with relevance 6 because the single "amber" would make it 1, so a write that
    // got through would be seen. The timeout of 1 replaces the fixture's default of 10 to shorten
    // the waits for the lock.
    prepare({start(url, 6)}, 1);

    // Another program holds the file's write lock for the whole visit.
    sqlite3* rawDb = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &rawDb), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> locker(rawDb, &sqlite3_close);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write. It has
    // to follow prepare(), which itself must write the file.
    ASSERT_EQ(sqlite3_exec(rawDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    visit(url, Amber);
    sqlite3_exec(rawDb, "ROLLBACK", nullptr, nullptr, nullptr);
    locker.reset();
    // Closes the search without finish(): the lock is gone by now, so moving off the visited row
    // would store its stamp and relevance after all and spoil the checks below.
    search = search::SearchFile();

    // Only the two texts exist: a failure that is not a duplicate reads as added.
    EXPECT_EQ(messageTexts(), (std::vector<QString>{server.qurl("/a.html") + " added",
                                                    server.qurl("/b.html") + " added"}));
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, url);
    EXPECT_EQ(rows[0].relevance, 6);
    EXPECT_EQ(rows[0].searched, NeverSearchedText);
    EXPECT_EQ(integrityOf(file), "ok");
}

TEST_F(Harvest, WithoutAnOpenSearchEveryEntryIsReportedAndNothingBreaks) {
    // Creates the file with no links and closes the search again, which leaves a file that
    // readLinks() can open but a search with nothing open behind it.
    prepare({});
    finish();
    // The result is built by hand because visit() needs a current link to stamp. It claims a
    // fetched page with a relevance, so StoreVisit has page values as well as links to deal with.
    crawl::VisitResult found;
    found.fetched = true;
    found.relevance = 3;
    found.links =
        text::ListLinks(QStringLiteral("<a href=\"one.html\">1</a><a href=\"two.html\">2</a>"),
                        QStringLiteral("http://h.test/"), folder.toolkit());
    crawl::StoreVisit(search, found, folder.toolkit());
    EXPECT_EQ(messageTexts(), (std::vector<QString>{"http://h.test/one.html added",
                                                    "http://h.test/two.html added"}));
    EXPECT_TRUE(readLinks(file).empty());
}

} // namespace
} // namespace spindrel::test
