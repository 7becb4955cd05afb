// Fetching ahead during whole crawls through the main window, against loopback servers that
// answer late and count what is in flight.
#include "fetch/FetchLimits.h"
#include "fetch/Fetcher.h"
#include "tests/crawl/CrawlFixture.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/crawl/StoredRows.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/DelayingServer.h"

#include <QPushButton>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace spindrel::test {
namespace {

using namespace std::chrono_literals;

// Waits, within a bound, until ready() holds; what it came to.
template <class Ready> bool eventually(Ready&& ready, std::chrono::milliseconds bound = 5s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    return ready();
}

std::string anchor(const std::string& href) {
    return "<a href=\"" + href + "\">x</a>";
}

std::vector<QString> messageTexts(ui::ScriptedToolkit& toolkit) {
    std::vector<QString> texts;
    for (const ui::RecordedMessage& message : toolkit.messages())
        texts.push_back(message.text);
    return texts;
}

// Four hosts (four ports on loopback) that answer after 200 ms, with one gauge over them all.
struct FourHosts {
    std::shared_ptr<InFlightGauge> all = std::make_shared<InFlightGauge>();
    std::vector<std::unique_ptr<DelayingServer>> hosts;
    FourHosts() {
        for (int i = 0; i < 4; ++i)
            hosts.push_back(std::make_unique<DelayingServer>(200ms, all));
    }
};

class FetchAheadLimits : protected FourHosts, public CrawlFixture {};

TEST_F(FetchAheadLimits, SeveralTransfersRunAtOnceNeverMoreThanSixToAHostOrSixteenInAll) {
    // Twenty pages on the first host in a row, then forty spread over all four in turn: the
    // first stretch meets the limit per host, the second the limit in all.
    DelayingServer& first = *hosts[0];
    std::string index;
    std::vector<std::pair<DelayingServer*, std::string>> pages;
    for (int i = 0; i < 20; ++i)
        pages.emplace_back(&first, "/run" + std::to_string(i) + ".html");
    for (int i = 0; i < 40; ++i)
        pages.emplace_back(hosts[std::size_t(i % 4)].get(), "/mix" + std::to_string(i) + ".html");
    for (auto& [host, path] : pages) {
        host->page(path, "<p>kw</p>" + anchor(first.url("/index.html")));
        index += anchor(host->url(path));
    }
    first.page("/index.html", "<p>kw kw</p>" + index);

    load({{first.qurl("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("kw"), 5}});
    folder.toolkit().setRecording(false);
    run();

    for (auto& [host, path] : pages)
        EXPECT_EQ(host->requests(path), 1) << path;
    EXPECT_GT(first.inFlight().most(), 1);
    for (const auto& host : hosts)
        EXPECT_LE(host->inFlight().most(), int(fetch::MaxTransfersPerHost));
    EXPECT_GT(all->most(), int(fetch::MaxTransfersPerHost));
    EXPECT_LE(all->most(), int(fetch::MaxTransfersInFlight));
    EXPECT_EQ(stampedCount(), 61);
}

// Two spellings of one host name, as links write them.
struct SpellingCase {
    const char* name;
    const char* first;
    const char* second;
    friend void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }
};

const SpellingCase SpellingCases[] = {
    {"UnicodeAndPunycode", "b\u00fccher.test", "xn--bcher-kva.test"},
    {"UnicodeInTwoLetterCases", "B\u00dcCHER.test", "b\u00fccher.test"},
};

class FetchAheadSpellings : public CrawlFixture,
                            public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(FetchAheadSpellings, TwoSpellingsOfOneHostShareItsLimit) {
    // Every name is sent to one server on loopback: links to one host, written in turn in two
    // spellings that the transfer library takes for one name, are never more than the limit of
    // one host at once.
    const SpellingCase& c = GetParam();
    DelayingServer site(200ms);
    window.fetcher().routeToLoopbackForTesting(site.port());
    std::string index;
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        paths.push_back("/p" + std::to_string(i) + ".html");
        site.page(paths.back(), "<p>kw</p>");
        index += anchor(std::string("http://") + (i % 2 == 0 ? c.first : c.second) + ':' +
                        std::to_string(site.port()) + paths.back());
    }
    site.page("/index.html", "<p>kw kw</p>" + index);

    load({{site.qurl("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("kw"), 5}});
    folder.toolkit().setRecording(false);
    run();

    for (const std::string& path : paths)
        EXPECT_EQ(site.requests(path), 1) << path;
    EXPECT_GT(site.inFlight().most(), 1);
    EXPECT_LE(site.inFlight().most(), int(fetch::MaxTransfersPerHost));
    EXPECT_EQ(stampedCount(), 21);
}

INSTANTIATE_TEST_SUITE_P(Names, FetchAheadSpellings, ::testing::ValuesIn(SpellingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One site of every kind of answer, crawled twice: with fetching ahead and without.
struct MixedSite {
    DelayingServer site{20ms};
    DelayingServer other{40ms};
    DelayingServer silent{0ms};
    ClosedPort closed;
};

class FetchAheadResults : protected MixedSite, public CrawlFixture {
protected:
    // Crawls a fresh search of the site and gives its messages, stored rows and requests.
    struct Crawl {
        std::vector<QString> messages;
        std::vector<Stored> rows;
        std::vector<std::string> requests;
    };

    Crawl crawl(const QString& name, bool ahead) {
        window.fetcher().setFetchAheadForTesting(ahead);
        file = folder.file(name);
        folder.toolkit().clearMessages();
        const std::size_t before = site.arrivals().size();
        load({{site.qurl("/index.html"), true, 0, NeverSearchedText},
              {other.qurl("/start.html"), true, 0, NeverSearchedText}},
             {{QStringLiteral("spindle"), 10}, {QStringLiteral("loom"), 3}});
        run();
        const std::vector<std::string> all = site.arrivals();
        return {messageTexts(folder.toolkit()), storedRows(file),
                std::vector<std::string>(all.begin() + std::ptrdiff_t(before), all.end())};
    }
};

TEST_F(FetchAheadResults, TheStoredFileAndTheMessagesAreThoseOfACrawlWithoutFetchingAhead) {
    window.fetcher().setTimeoutOverrideForTesting(800ms);
    silent.silent("/never.html");
    site.page("/index.html", "<p>spindle loom</p>" + anchor("a.html") + anchor("missing.html") +
                                 anchor("moved.html") + anchor("loop0.html") +
                                 anchor("to-ftp.html") + anchor("picture.png") +
                                 anchor(silent.url("/never.html")) + anchor("latin.html") +
                                 anchor(other.url("/b.html")) + anchor("a.html#again") +
                                 anchor(closed.qurl("/refused.html").toStdString()));
    site.page("/a.html", "<p>spindle spindle spindle</p>" + anchor("../sub/c.html") +
                             anchor(other.url("/b.html")) + anchor("index.html"));
    site.respond("/moved.html", 301, "text/html", "moved", "Location: /sub/c.html\r\n");
    for (int i = 0; i < 11; ++i)
        site.respond("/loop" + std::to_string(i) + ".html", 302, "", "",
                     "Location: /loop" + std::to_string(i + 1) + ".html\r\n");
    site.respond("/loop11.html", 200, "text/html", "<p>spindle</p>");
    site.respond("/to-ftp.html", 302, "", "", "Location: ftp://127.0.0.1/file.html\r\n");
    site.respond("/picture.png", 200, "image/png", "\x89PNG spindle");
    site.respond("/latin.html", 200, "text/html; charset=windows-1252",
                 "<p>loom \xE9 loom</p>" + anchor("caf\xE9.html"));
    site.page("/caf%C3%A9.html", "<p>spindle loom loom</p>");
    site.page("/sub/c.html", "<p>loom</p>" + anchor("d.html") + anchor("/a.html"));
    site.page("/sub/d.html", "<p>nothing</p>");
    other.page("/start.html", "<p>loom loom loom</p>" + anchor("b.html") + anchor("e.html"));
    other.page("/b.html", "<p>spindle loom</p>" + anchor(site.url("/sub/d.html")));
    other.page("/e.html", "<p>spindle</p>");

    const Crawl without = crawl(QStringLiteral("without.mdb"), false);
    const Crawl with = crawl(QStringLiteral("with.mdb"), true);

    EXPECT_EQ(with.rows, without.rows);
    EXPECT_EQ(with.messages, without.messages);
    // Every link was visited in both, so each was asked for once in both, if not in one order.
    std::vector<std::string> withSorted = with.requests, withoutSorted = without.requests;
    std::sort(withSorted.begin(), withSorted.end());
    std::sort(withoutSorted.begin(), withoutSorted.end());
    EXPECT_EQ(withSorted, withoutSorted);
    ASSERT_GE(without.rows.size(), 16u);
    for (const Stored& row : with.rows)
        EXPECT_TRUE(row.visited) << row.url.toStdString();
    EXPECT_EQ(silent.requests("/never.html"), 2);
    EXPECT_EQ(integrityOf(file), "ok");
}

struct SlowSite {
    DelayingServer site{50ms};
};

// Two ways to cancel a run: the Cancel Search button, and closing the main window.
struct CancelWay {
    const char* name;
    void (*cancel)(MainWindow& window);
};

const CancelWay CancelWays[] = {
    {"CancelSearch", [](MainWindow& window) { window.cancelSearchButton->click(); }},
    {"ClosingTheWindow", [](MainWindow& window) { window.close(); }},
};

void PrintTo(const CancelWay& way, std::ostream* out) {
    *out << way.name;
}

class FetchAheadCancel : protected SlowSite,
                         public CrawlFixture,
                         public ::testing::WithParamInterface<CancelWay> {};

TEST_P(FetchAheadCancel, ClosesTheTransfersAheadAtOnceAndStartsNoMore) {
    // The pages after the third take long enough to be sure to be in flight when Cancel comes.
    std::string index;
    for (int i = 0; i < 30; ++i) {
        const std::string path = "/p" + std::to_string(i) + ".html";
        site.page(path, "<p>kw</p>", i > 2 ? 20s : 50ms);
        index += anchor(path);
    }
    // The third page's links are answered one message at a time; the run is cancelled at the
    // first of them.
    site.page("/p2.html", "<p>kw</p>" + anchor("q0.html") + anchor("q1.html") + anchor("q2.html"));
    site.page("/index.html", index);
    const QString firstOfThird = site.qurl("/q0.html") + " added";

    load({{site.qurl("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("kw"), 5}});
    bool closedDuringTheVisit = false;
    int requestsAtCancel = 0;
    int pumpsAfterCancel = -1;
    folder.toolkit().onMessage([&](const ui::RecordedMessage& message) {
        if (message.text == firstOfThird) {
            requestsAtCancel = site.totalRequests();
            GetParam().cancel(window);
            pumpsAfterCancel = 0;
        }
    });
    run([&](long) {
        // The pump after the second link of the third page: its visit is still in progress,
        // and the pump after the first link has seen the cancel.
        if (pumpsAfterCancel >= 0 && ++pumpsAfterCancel == 2)
            closedDuringTheVisit =
                eventually([&] { return site.inFlight().now() == 0 && site.abandoned() > 0; });
    });
    folder.toolkit().onMessage({});

    EXPECT_TRUE(closedDuringTheVisit);
    EXPECT_GT(requestsAtCancel, 4); // fetches ahead were running when the run was cancelled
    EXPECT_GT(site.abandoned(), 0);
    const int requestsAtEnd = site.totalRequests();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(site.totalRequests(), requestsAtEnd);
    EXPECT_EQ(site.inFlight().now(), 0);

    // index, p0, p1 and p2 were visited and stored whole; the requests for links never visited
    // are at most the transfers that may be in flight.
    EXPECT_EQ(stampedCount(), 4);
    EXPECT_LE(requestsAtEnd - 4, int(fetch::MaxTransfersInFlight));
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 34u);
    EXPECT_EQ(rows[3].url, site.qurl("/p2.html"));
    EXPECT_EQ(rows[3].relevance, 1);
    EXPECT_EQ(integrityOf(file), "ok");
}

INSTANTIATE_TEST_SUITE_P(Ways, FetchAheadCancel, ::testing::ValuesIn(CancelWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchAheadLimits, LinksToOtherHostsFurtherOnAreFetchedWhileARunOfOneHostsLinksIsVisited) {
    // Runs of twenty links to the first host, each followed by one link to another host: the
    // other hosts' links lie further on than the links that may be in flight at once.
    DelayingServer& first = *hosts[0];
    std::string index;
    std::vector<std::pair<DelayingServer*, std::string>> pages;
    for (std::size_t other = 1; other < hosts.size(); ++other) {
        for (int i = 0; i < 20; ++i)
            pages.emplace_back(&first,
                               "/run" + std::to_string(other) + "_" + std::to_string(i) + ".html");
        pages.emplace_back(hosts[other].get(), "/lone.html");
    }
    for (auto& [host, path] : pages) {
        host->page(path, "<p>kw</p>");
        index += anchor(host->url(path));
    }
    first.page("/index.html", "<p>kw kw</p>" + index);

    load({{first.qurl("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("kw"), 5}});
    folder.toolkit().setRecording(false);
    run();

    for (auto& [host, path] : pages)
        EXPECT_EQ(host->requests(path), 1) << path;
    EXPECT_LE(first.inFlight().most(), int(fetch::MaxTransfersPerHost));
    // The first host's full share, and more than one of the others' links at once.
    EXPECT_GT(all->most(), int(fetch::MaxTransfersPerHost) + 1);
    EXPECT_LE(all->most(), int(fetch::MaxTransfersInFlight));
    EXPECT_EQ(stampedCount(), 64);
}

struct QuickSite {
    DelayingServer site{0ms};
};

class FetchAheadPageLimit : protected QuickSite, public CrawlFixture {};

TEST_F(FetchAheadPageLimit, LinksBeyondTheLastVisitAreAskedForAtMostAsManyAsMayBeInFlight) {
    // The index and 1,000 of its 1,020 links are the 1,001 visits of the run.
    std::string index;
    for (int i = 0; i < 1020; ++i) {
        const std::string path = "/p" + std::to_string(i) + ".html";
        site.page(path, "<p>kw</p>");
        index += anchor(path);
    }
    site.page("/index.html", index);
    load({{site.qurl("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("kw"), 5}});
    folder.toolkit().setRecording(false);
    run();

    EXPECT_EQ(stampedCount(), 1001);
    int beyond = 0;
    for (int i = 1000; i < 1020; ++i)
        beyond += site.requests("/p" + std::to_string(i) + ".html");
    EXPECT_LE(beyond, int(fetch::MaxTransfersInFlight));
    EXPECT_EQ(site.totalRequests(), 1001 + beyond);
    EXPECT_TRUE(eventually([&] { return site.inFlight().now() == 0; }));
}

struct SilentAndSlow {
    DelayingServer silent{0ms};
    DelayingServer site{200ms};
};

class FetchAheadSilentHost : protected SilentAndSlow, public CrawlFixture {};

TEST_F(FetchAheadSilentHost, AHostThatNeverAnswersHoldsUpTheLinksAfterItNoLongerThanItself) {
    silent.silent("/never.html");
    site.page("/index.html", anchor(silent.url("/never.html")) + anchor("a.html") +
                                 anchor("b.html") + anchor("c.html") + anchor("d.html"));
    const std::vector<std::string> after = {"/a.html", "/b.html", "/c.html", "/d.html"};
    for (const std::string& path : after)
        site.page(path, "<p>kw kw</p>");
    window.fetcher().setTimeoutOverrideForTesting(1500ms);

    load({{site.qurl("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("kw"), 5}});
    // The caption counts two pages once the silent link's visit has given up.
    std::vector<int> answeredWhenItGaveUp;
    run([&](long) {
        if (window.windowTitle() == QStringLiteral("2") && answeredWhenItGaveUp.empty())
            for (const std::string& path : after)
                answeredWhenItGaveUp.push_back(site.answered(path));
    });

    // The pages after it were fetched while its visit waited.
    EXPECT_EQ(answeredWhenItGaveUp, std::vector<int>(after.size(), 1));
    EXPECT_EQ(silent.requests("/never.html"), 1);
    EXPECT_TRUE(eventually([&] { return silent.abandoned() == 1; }));
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].url, silent.qurl("/never.html"));
    EXPECT_EQ(rows[1].relevance, 0);
    EXPECT_NE(rows[1].searched, NeverSearchedText);
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].relevance, 2) << rows[i].url.toStdString();
        EXPECT_NE(rows[i].searched, NeverSearchedText);
    }
}

TEST_F(FetchAheadSilentHost, LinksToAHostThatNeverAnswersInARowAreEachAskedForOnce) {
    // Their transfers ahead run out of time together, mostly before their own visits: a visit
    // takes that time-out as it stands and does not wait through a second one.
    std::string index;
    for (int i = 0; i < 6; ++i) {
        silent.silent("/never" + std::to_string(i) + ".html");
        index += anchor(silent.url("/never" + std::to_string(i) + ".html"));
    }
    site.page("/index.html", index + anchor("a.html"));
    site.page("/a.html", "<p>kw kw</p>");
    window.fetcher().setTimeoutOverrideForTesting(800ms);

    load({{site.qurl("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("kw"), 5}});
    folder.toolkit().setRecording(false);
    run();

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(silent.requests("/never" + std::to_string(i) + ".html"), 1) << i;
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), 8u);
    for (std::size_t i = 1; i < 7; ++i) {
        EXPECT_EQ(rows[i].relevance, 0) << rows[i].url.toStdString();
        EXPECT_NE(rows[i].searched, NeverSearchedText);
    }
    EXPECT_EQ(rows[7].relevance, 2);
}

} // namespace
} // namespace spindrel::test
