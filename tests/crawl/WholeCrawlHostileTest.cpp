// Crawls whose first link is a hostile page or server: the visit ends without harm to the file,
// and the crawl goes on with the next link.
#include "fetch/FetchLimits.h"
#include "fetch/Fetcher.h"
#include "tests/crawl/CrawlFixture.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/support/LoopbackServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

using namespace std::chrono_literals;

// The hostile link's relevance before the run: a visit that stores nothing leaves it.
constexpr int Untouched = 9;

struct HostileCase {
    const char* name;
    // Sets up the hostile page on the site, or a server of its own kept in holder, and gives
    // the URL to visit.
    std::function<QString(LoopbackServer& site, std::unique_ptr<MisbehavingServer>& holder)> url;
    int relevance;     // of the hostile link after the run
    long messages;     // link messages its visit shows
    std::size_t added; // rows its visit adds
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
};

// The bytes of a literal, NUL characters included.
template <std::size_t N> std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

std::string anchors(int count, int distinct) {
    std::string page = "<html><body>";
    page.reserve(static_cast<std::size_t>(count) * 28);
    for (int i = 0; i < count; ++i)
        page += "<a href=\"p" + std::to_string(i % distinct) + ".html\">x</a>\n";
    return page + "</body></html>";
}

QString misbehaving(std::unique_ptr<MisbehavingServer>& holder, MisbehavingServer::Script script) {
    holder = std::make_unique<MisbehavingServer>(std::move(script));
    return holder->qurl("/hostile.html");
}

const HostileCase Cases[] = {
    {"SixteenMebibytesOfClosingBrackets",
     [](LoopbackServer& site, auto&) {
         site.page("/hostile.html", std::string(fetch::MaxBodyBytes, '>'));
         return site.qurl("/hostile.html");
     },
     0, 0, 0},
    {"TwoHundredThousandAnchors",
     [](LoopbackServer& site, auto&) {
         site.page("/hostile.html", anchors(200000, 100000));
         return site.qurl("/hostile.html");
     },
     0, 200000, 100000},
    {"BinaryContent",
     [](LoopbackServer& site, auto&) {
         const std::string png = bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR<a href=\"x.html\">kw</a>");
         site.respond("/hostile.html", 200, "image/png", png);
         return site.qurl("/hostile.html");
     },
     Untouched, 0, 0},
    {"InvalidUtf8AndNulCharacters",
     [](LoopbackServer& site, auto&) {
         site.page("/hostile.html",
                   bytes("<p>kw \xC3\x28 kw \0 kw\xFF\xFE</p><a href=\"x\0y.html\">z</a>"));
         return site.qurl("/hostile.html");
     },
     3, 1, 1},
    {"AcceptsAndNeverAnswers",
     [](LoopbackServer&, auto& holder) {
         return misbehaving(holder, MisbehavingServer::neverAnswers());
     },
     Untouched, 0, 0},
    {"AByteASecond",
     [](LoopbackServer&, auto& holder) {
         return misbehaving(holder, MisbehavingServer::trickles(
                                        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                        "Content-Length: 40\r\n\r\n",
                                        "<p>kw kw kw kw kw kw kw kw kw kw kw</p>", 1000ms));
     },
     Untouched, 0, 0},
    {"EndlessRedirects",
     [](LoopbackServer& site, auto&) {
         site.redirect("/hostile.html", "/hostile.html");
         return site.qurl("/hostile.html");
     },
     Untouched, 0, 0},
    {"RedirectToAFile",
     [](LoopbackServer& site, auto&) {
         site.redirect("/hostile.html", "file:///etc/passwd");
         return site.qurl("/hostile.html");
     },
     Untouched, 0, 0},
    {"RedirectToFtp",
     [](LoopbackServer& site, auto&) {
         site.redirect("/hostile.html", "ftp://127.0.0.1/pub/file.html");
         return site.qurl("/hostile.html");
     },
     Untouched, 0, 0},
    {"ConnectionResetMidBody",
     [](LoopbackServer&, auto& holder) {
         return misbehaving(holder, MisbehavingServer::resetsMidBody());
     },
     Untouched, 0, 0},
};

// The servers outlive the main window, whose transfer control may still hold a connection.
struct Servers {
    LoopbackServer site;
    std::unique_ptr<MisbehavingServer> hostileServer;
};

class HostileCrawl : protected Servers,
                     public CrawlFixture,
                     public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCrawl, TheVisitEndsUnharmedAndTheCrawlGoesOnWithTheNextLink) {
    const HostileCase& hostile = GetParam();
    const QString hostileUrl = hostile.url(site, hostileServer);
    site.page("/next.html", "<p>kw kw</p>");
    const QString nextUrl = site.qurl("/next.html");
    // Time-outs in seconds would make these tests slow; the slow servers are cut off sooner.
    window.fetcher().setTimeoutOverrideForTesting(2000ms);

    load({{hostileUrl, true, Untouched, NeverSearchedText}, {nextUrl, true, 0, NeverSearchedText}},
         {{QStringLiteral("kw"), 5}});
    long linkMessages = 0;
    folder.toolkit().setRecording(false);
    folder.toolkit().onMessage([&](const ui::RecordedMessage& message) {
        if (message.buttons == ui::MessageButtons::OkCancelSearch)
            ++linkMessages;
    });
    // The links the hostile page adds come after the next link; once that one's visit is over
    // (the caption counts two pages), the run is cancelled so that it ends there.
    run([&](long) {
        if (window.windowTitle() == QStringLiteral("2"))
            window.CancelFlag = true;
    });

    EXPECT_EQ(linkMessages, hostile.messages);
    EXPECT_EQ(site.hits("/next.html"), 1);
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 2 + hostile.added);
    EXPECT_EQ(rows[0].url, hostileUrl);
    EXPECT_TRUE(rows[0].starting);
    EXPECT_EQ(rows[0].relevance, hostile.relevance);
    EXPECT_NE(rows[0].searched, NeverSearchedText);
    EXPECT_EQ(rows[1].url, nextUrl);
    EXPECT_EQ(rows[1].relevance, 2);
    EXPECT_NE(rows[1].searched, NeverSearchedText);
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].starting);
        EXPECT_EQ(rows[i].relevance, 0);
        EXPECT_EQ(rows[i].searched, NeverSearchedText);
    }
    EXPECT_EQ(integrityOf(file), "ok");
    // A page that stored nothing failed its fetch, and the caption says so.
    EXPECT_EQ(window.windowTitle(),
              hostile.relevance == Untouched ? file + QStringLiteral(" - 1 fetch failed") : file);
}

INSTANTIATE_TEST_SUITE_P(Pages, HostileCrawl, ::testing::ValuesIn(Cases),
                         ::testing::PrintToStringParamName());

class TimedOutLink : protected Servers, public CrawlFixture {};

TEST_F(TimedOutLink, StaysStampedUnscoredUnharvestedAndTheCrawlGoesOn) {
    hostileServer = std::make_unique<MisbehavingServer>(MisbehavingServer::neverAnswers());
    MisbehavingServer& silent = *hostileServer;
    site.page("/next.html", "<p>kw</p><a href=\"after.html\">after</a>");
    site.page("/after.html", "<p>kw kw kw</p>");
    window.fetcher().setTimeoutOverrideForTesting(300ms);

    load({{silent.qurl("/slow.html"), true, 4, NeverSearchedText},
          {site.qurl("/next.html"), true, 0, NeverSearchedText}},
         {{QStringLiteral("kw"), 5}});
    run();

    EXPECT_EQ(silent.connections(), 1);
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].relevance, 4);
    EXPECT_NE(rows[0].searched, NeverSearchedText);
    EXPECT_EQ(rows[1].relevance, 1);
    EXPECT_EQ(rows[2].url, site.qurl("/after.html"));
    EXPECT_EQ(rows[2].relevance, 3);
    EXPECT_NE(rows[2].searched, NeverSearchedText);
    const auto& messages = folder.toolkit().messages();
    ASSERT_EQ(messages.size(), 2u); // the one link, then the question after the run
    EXPECT_EQ(messages[0].text, site.qurl("/after.html") + " added");
}

} // namespace
} // namespace spindrel::test
