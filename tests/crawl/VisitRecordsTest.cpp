// The record a run keeps of every visit, beside the link's row and in the visit's transaction:
// over a loopback site that fails in every way a fetch can, with titles in several charsets.
#include "crawl/CrawlEngine.h"
#include "fetch/Fetcher.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace spindrel::test {
namespace {

using namespace std::chrono_literals;

// Lets a run go to its end without a window: it does not ask for cancellation, and it keeps the
// outcomes in visiting order, so that the test can pair them with its table by index.
class QuietFrontEnd : public crawl::RunFrontEnd {
public:
    std::vector<crawl::VisitOutcome> outcomes;
    void runStarting() override {}
    void pageVisited(std::int32_t, const crawl::VisitOutcome& outcome) override {
        outcomes.push_back(outcome);
    }
    bool cancelRequested() override { return false; }
    void runEnding() override {}
};

// What one record should hold; an empty text is not checked.
struct Expected {
    // Told apart by its beginning: text that starts with "http" is used as it stands, anything
    // else is resolved against the site.
    std::string path; // on the site, or a whole URL
    QString outcome;
    int status;
    QString contentType;
    QString finalPath; // empty: the URL itself
    // Compared even when empty, as are the counts: a page without a title must leave an empty one
    // in its record.
    QString title;
    QString counts;
    QString label; // what the run's front end is told
};

class VisitRecords : public ::testing::Test {
protected:
    ProgramFolder folder;
    LoopbackServer site;
    fetch::Fetcher fetcher;
    // Built from folder, so it has to be declared after it; members are initialised in the order
    // of their declaration.
    QString file = folder.file(QStringLiteral("records.mdb"));
    // The expected outcome depends on nothing listening on this loopback port.
    const QString refused = QStringLiteral("http://127.0.0.1:9/refused.html");

    void SetUp() override {
        // Has to stay below the 1500 ms that the slow page sleeps, or that visit would succeed
        // instead of timing out.
        fetcher.setTimeoutOverrideForTesting(600ms);
        // Mixes raw UTF-8, both kinds of character reference and stray white space. The record
        // should hold the references decoded, the ends trimmed and each inner run of white space
        // as one space.
        std::string index = "<html><head><title>  Caf\xc3\xa9\n\t &amp; cr&#xE8;me  </title></head>"
                            "<body>amber amber gold";
        // The order here is the order of the visits, and the table of expected records follows it.
        // /target.html is left out on purpose: it is reached through the redirect alone, and so
        // gets neither a link row nor a record of its own.
        for (const char* path :
             {"/latin1.html", "/meta1252.html", "/utf16.html", "/missing.html", "/slow.html",
              "/image.png", "/moved.html", "/loop.html", "/empty.html", "/untitled.html"})
            index += std::string("<a href=\"") + path + "\">x</a>";
        index += "<a href=\"" + refused.toStdString() + "\">r</a></body></html>";
        site.page("/index.html", index);
        // The charset comes from the header. The literal is split after \xdf because a hexadecimal
        // escape takes in every hex digit that follows, and the "e" is one.
        site.respond("/latin1.html", 200, "text/html; charset=iso-8859-1",
                     "<title>Gr\xfc\xdf"
                     "e</title>amber");
        // Here the charset is named in the page alone. In windows-1252 the bytes 93, 94 and 80 are
        // curly quotes and the euro sign, while in ISO-8859-1 they are control characters. The tag
        // also has capitals and an attribute.
        site.respond(
            "/meta1252.html", 200, "text/html",
            "<meta charset=\"windows-1252\"><TITLE lang=x>\x93quoted\x94 \x80</TITLE>gold");
        // The byte order mark is the one sign of the encoding, as the header names no charset.
        // Each ASCII character is followed by a zero byte, which makes little-endian UTF-16.
        std::string utf16 = "\xff\xfe";
        for (const char c : std::string("<title>Om</title>amber"))
            utf16 += std::string{c, '\0'};
        site.respond("/utf16.html", 200, "text/html", utf16);
        site.handle("/slow.html", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(1500ms);
            response.set_content("<title>late</title>", "text/html");
        });
        site.respond("/image.png", 200, "image/png", "\x89PNG\r\n");
        site.redirect("/moved.html", "/target.html");
        site.page("/target.html", "<title>Target</title>amber gold gold");
        // Redirects to itself, so the fetch gives up while still holding a redirect: the record
        // keeps status 302 and this same URL as the final one.
        site.redirect("/loop.html", "/loop.html");
        site.respond("/empty.html", 200, "text/html", "");
        // A tag that merely begins with "title" must not be taken for one; the page is scored all
        // the same.
        site.page("/untitled.html", "<titles>not one</titles>amber");
        makeSearchFile(file, {{site.qurl("/index.html"), true}},
                       {{QStringLiteral("amber"), 5}, {QStringLiteral("gold"), 10}});
    }
};

TEST_F(VisitRecords, EveryVisitHasItsRecordWithWhatTheFetchCameTo) {
    QuietFrontEnd frontEnd;
    const crawl::RunResult result = crawl::RunCrawl(file, frontEnd, fetcher, folder.toolkit());
    ASSERT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();

    const std::vector<Expected> expected{
        {"/index.html", "scored", 200, "text/html", "", QStringLiteral("Caf\u00e9 & cr\u00e8me"),
         "amber=2,gold=1", ""},
        {"/latin1.html", "scored", 200, "text/html; charset=iso-8859-1", "",
         QStringLiteral("Gr\u00fc\u00dfe"), "amber=1,gold=0", ""},
        {"/meta1252.html", "scored", 200, "text/html", "",
         QStringLiteral("\u201cquoted\u201d \u20ac"), "amber=0,gold=1", ""},
        {"/utf16.html", "scored", 200, "text/html", "", QStringLiteral("Om"), "amber=1,gold=0", ""},
        {"/missing.html", "status", 404, "", "", "", "", QStringLiteral("status 404")},
        {"/slow.html", "timeout", 0, "", "", "", "", QStringLiteral("time-out")},
        {"/image.png", "not-text", 200, "image/png", "", "", "", QStringLiteral("not text")},
        {"/moved.html", "scored", 200, "text/html", "/target.html", QStringLiteral("Target"),
         "amber=1,gold=2", ""},
        {"/loop.html", "redirects", 302, "", "/loop.html", "", "",
         QStringLiteral("too many redirects")},
        {"/empty.html", "empty", 200, "text/html", "", "", "", QStringLiteral("empty page")},
        {"/untitled.html", "scored", 200, "text/html", "", "", "amber=1,gold=0", ""},
        {refused.toStdString(), "refused", 0, "", "", "", "", QStringLiteral("refused")},
    };

    // Both tables are keyed by URL, so a visit's record and its link's row can be paired whatever
    // order they are read in.
    std::map<QString, VisitRow> records;
    for (const VisitRow& row : readVisits(file))
        records[row.url] = row;
    std::map<QString, LinkRow> links;
    for (const LinkRow& row : readLinks(file))
        links[row.url] = row;
    // One record for each visited link, and none for a link not visited.
    EXPECT_EQ(records.size(), links.size());
    // Fatal, because the loop below uses the same index for the outcomes and the expected records.
    ASSERT_EQ(frontEnd.outcomes.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& want = expected[i];
        const QString url = want.path.starts_with("http") ? QString::fromStdString(want.path)
                                                          : site.qurl(want.path);
        SCOPED_TRACE(url.toStdString());
        ASSERT_TRUE(records.count(url));
        const VisitRow& record = records[url];
        EXPECT_EQ(record.outcome, want.outcome);
        EXPECT_EQ(record.status, want.status);
        if (!want.contentType.isEmpty()) {
            EXPECT_EQ(record.contentType, want.contentType);
        }
        EXPECT_EQ(record.finalUrl,
                  want.finalPath.isEmpty() ? url : site.qurl(want.finalPath.toStdString()));
        EXPECT_EQ(record.title, want.title);
        EXPECT_EQ(record.counts, want.counts);
        // The record's stamp and relevance are those of the link's row.
        EXPECT_EQ(record.visited, links[url].searched);
        // A visit that failed has no relevance in its record at all, which keeps it apart from a
        // page that was scored 0.
        EXPECT_EQ(record.hasRelevance, want.outcome == QStringLiteral("scored"));
        if (record.hasRelevance) {
            EXPECT_EQ(record.relevance, links[url].relevance);
            EXPECT_GT(record.bytes, 0);
        }
        // Visits run in the order the links were found.
        EXPECT_EQ(frontEnd.outcomes[i].failure, want.label);
    }
    EXPECT_EQ(integrityCheck(file), QStringLiteral("ok"));
}

TEST_F(VisitRecords, AFileWithoutTheTableGetsItFromItsFirstVisitAndNotBefore) {
    EXPECT_TRUE(readVisits(file).empty());
    // A run with nothing to visit changes nothing.
    const QString visited = folder.file(QStringLiteral("visited.mdb"));
    // The one link already carries a stamp, so the run finds nothing to visit.
    makeSearchFile(visited, {{site.qurl("/index.html"), true, 3, "2024-05-01 10:00:00"}}, {});
    const QByteArray before = bytesOf(visited);
    QuietFrontEnd idle;
    crawl::RunCrawl(visited, idle, fetcher, folder.toolkit());
    // Compared byte for byte, so merely creating the visits table would show.
    EXPECT_EQ(bytesOf(visited), before);

    QuietFrontEnd frontEnd;
    crawl::RunCrawl(file, frontEnd, fetcher, folder.toolkit());
    EXPECT_EQ(readVisits(file).size(), frontEnd.outcomes.size());
}

} // namespace
} // namespace spindrel::test
