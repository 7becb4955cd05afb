// A search whose policy walks best-first, in whole runs on loopback: it reaches a promising
// branch deep in a site before the breadth of the site, keeps table order among equals, raises
// a link found again on a better page, and goes on in the same order in a later run.
#include "tests/crawl/PolicyFixture.h"

#include "crawl/LinkPromise.h"
#include "crawl/VisitForecast.h"
#include "failure/Failure.h"
#include "fetch/FetchLimits.h"
#include "store/PromiseTable.h"
#include "tests/support/DelayingServer.h"
#include "text/LinkExtraction.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <utility>

namespace spindrel::search {
void PrintTo(WalkOrder order, std::ostream* out) {
    *out << OrderName(order).toStdString();
}
} // namespace spindrel::search

namespace spindrel::test {
namespace {

class BestFirst : public PolicyCrawl {
protected:
    static search::CrawlPolicy ordered(search::WalkOrder order, std::int32_t limit = 1001) {
        search::CrawlPolicy policy;
        policy.order = order;
        policy.limit = limit;
        return policy;
    }

    static std::string page(const std::string& words, const std::vector<std::string>& targets) {
        std::string body = "<p>" + words + "</p>";
        for (const std::string& target : targets)
            body += "<a href=\"" + target + "\">x</a>";
        return body;
    }

    std::vector<QString> urls(const std::vector<std::string>& paths) const {
        std::vector<QString> made;
        for (const std::string& path : paths)
            made.push_back(home.qurl(path));
        return made;
    }

    // The file's promise rows, most promising first.
    std::vector<store::PromisedLink> promised() {
        auto connection = std::make_shared<store::Connection>();
        connection->Mode = store::OpenMode::Read;
        connection->Open(file);
        return store::MostPromising(*connection, 1000);
    }
};

// A broad site of pages without the keyword, and a door to a branch where every page holds it:
// its first link is the last of the start page, and the branch goes three pages deep.
void serveDeepBranch(LoopbackServer& home) {
    std::vector<std::string> broad;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "/wide" + std::to_string(i) + ".html";
        broad.push_back(name);
        home.page(name, "<p>nothing here</p><a href=\"" + name.substr(1) + "x\">x</a>");
    }
    std::vector<std::string> start = broad;
    start.push_back("/amber-door.html");
    std::string body = "<p>a start page</p>";
    for (const std::string& target : start)
        body += "<a href=\"" + target + "\">x</a>";
    home.page("/start.html", body);
    // Every page of the branch is as relevant as the best seen, so each one's links are
    // promising in turn.
    home.page("/amber-door.html", "<p>amber amber</p><a href=\"deep1.html\">x</a>");
    home.page("/deep1.html", "<p>amber amber</p><a href=\"deep2.html\">x</a>");
    home.page("/deep2.html", "<p>amber amber</p><a href=\"deep3.html\">x</a>");
    home.page("/deep3.html", "<p>amber amber amber amber</p>");
}

TEST_F(BestFirst, ReachesTheDeepPromisingBranchFirstWhereTableOrderSpreadsOverTheSite) {
    serveDeepBranch(home);
    struct Case {
        search::WalkOrder order;
        std::vector<std::string> visits;
    };
    for (const Case& c :
         {Case{search::WalkOrder::Table,
               {"/start.html", "/wide1.html", "/wide2.html", "/wide3.html", "/wide4.html"}},
          Case{search::WalkOrder::BestFirst,
               {"/start.html", "/amber-door.html", "/deep1.html", "/deep2.html", "/deep3.html"}}}) {
        SCOPED_TRACE(search::OrderName(c.order).toStdString());
        makeSearch(ordered(c.order, 5));
        folder.toolkit().clearMessages();
        PolicyFrontEnd frontEnd;
        const crawl::RunResult result = run(frontEnd);
        EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
        EXPECT_EQ(frontEnd.visited, urls(c.visits));
        EXPECT_TRUE(result.pageLimitReached);
        // Every unvisited link is counted, wherever it stands in the table.
        std::int64_t unvisited = 0;
        for (const LinkRow& row : readLinks(file))
            unvisited += row.searched == NeverSearchedText;
        EXPECT_EQ(result.unvisitedLeft, unvisited);
        // A walk in table order keeps no promise: the file holds no table for it.
        if (c.order == search::WalkOrder::Table) {
            EXPECT_THROW(promised(), Failure);
        }
    }
}

TEST_F(BestFirst, EqualPromisesAreVisitedInTableOrderWithTheSameMessagesAndRows) {
    // Every page holds the keyword as often as the next: every link is as promising as any.
    for (const char* name : {"a", "b", "c", "a1", "a2", "b1", "b2", "c1"}) {
        std::vector<std::string> children;
        if (std::string(name).size() == 1)
            children = {std::string(name) + "1.html", std::string(name) + "2.html", "start.html"};
        home.page("/" + std::string(name) + ".html", page("amber", children));
    }
    home.page("/start.html", page("amber", {"a.html", "b.html", "c.html", "a.html"}));

    std::vector<std::vector<QString>> visits;
    std::vector<std::vector<QString>> shown;
    std::vector<std::vector<QString>> stored;
    for (search::WalkOrder order : {search::WalkOrder::Table, search::WalkOrder::BestFirst}) {
        makeSearch(ordered(order));
        folder.toolkit().clearMessages();
        PolicyFrontEnd frontEnd;
        run(frontEnd);
        visits.push_back(frontEnd.visited);
        shown.push_back(messages());
        stored.push_back(storedUrls());
    }
    EXPECT_EQ(visits[1], visits[0]);
    EXPECT_EQ(visits[0].size(), 10u); // c2.html is missing, and visited all the same
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(stored[1], stored[0]);
    EXPECT_TRUE(promised().empty()) << "every link was visited";
}

TEST_F(BestFirst, ALinkFoundAgainOnABetterPageTakesItsPromiseAndKeepsItsPlace) {
    // later.html is found at the start, with nothing to recommend it, and again on a page full
    // of the keyword, beside a new link just as promising that stands behind it in the table.
    home.page("/start.html", page("start", {"plain1.html", "later.html", "amber-rich.html"}));
    home.page("/amber-rich.html", page("amber amber amber", {"later.html", "fresh.html"}));
    for (const char* name : {"/plain1.html", "/later.html", "/fresh.html"})
        home.page(name, page("nothing", {}));
    makeSearch(ordered(search::WalkOrder::BestFirst));
    PolicyFrontEnd frontEnd;

    run(frontEnd);

    EXPECT_EQ(frontEnd.visited, urls({"/start.html", "/amber-rich.html", "/later.html",
                                      "/fresh.html", "/plain1.html"}));
    EXPECT_EQ(messages(), (std::vector<QString>{
                              home.qurl("/plain1.html") + " added",
                              home.qurl("/later.html") + " added",
                              home.qurl("/amber-rich.html") + " added",
                              home.qurl("/later.html") + " rejected as duplicate",
                              home.qurl("/fresh.html") + " added",
                          }));
}

TEST_F(BestFirst, APromiseIsKeptInTheFileSoThatTheNextRunGoesOnInTheSameOrder) {
    serveDeepBranch(home);
    makeSearch(ordered(search::WalkOrder::BestFirst, 3));
    PolicyFrontEnd first;
    run(first);
    EXPECT_EQ(first.visited, urls({"/start.html", "/amber-door.html", "/deep1.html"}));
    // The unvisited links and their promise: deep2 from a page of relevance 2, the door's
    // sibling pages from a page of none.
    const std::vector<store::PromisedLink> kept = promised();
    ASSERT_EQ(kept.size(), 7u);
    EXPECT_EQ(kept.front().url, home.qurl("/deep2.html"));
    EXPECT_EQ(kept[1].url, home.qurl("/wide1.html"));
    EXPECT_EQ(kept.back().url, home.qurl("/wide6.html"));
    PolicyFrontEnd second;
    run(second);
    EXPECT_EQ(second.visited, urls({"/deep2.html", "/deep3.html", "/wide1.html"}));
}

TEST_F(BestFirst, RunsInEitherOrderTakeTurnsOnOneSearch) {
    serveDeepBranch(home);
    makeSearch(ordered(search::WalkOrder::BestFirst, 2));
    PolicyFrontEnd bestRun;
    run(bestRun);
    ASSERT_EQ(bestRun.visited, urls({"/start.html", "/amber-door.html"}));

    // A run in table order visits the first unvisited link and stores no promise.
    storePolicy(ordered(search::WalkOrder::Table, 1));
    PolicyFrontEnd tableRun;
    run(tableRun);
    ASSERT_EQ(tableRun.visited, urls({"/wide1.html"}));

    // Best-first again: wide1.html, visited meanwhile, is not taken again, and wide1.htmlx,
    // found meanwhile, is as promising as nothing.
    storePolicy(ordered(search::WalkOrder::BestFirst, 3));
    PolicyFrontEnd again;
    run(again);
    EXPECT_EQ(again.visited, urls({"/deep1.html", "/deep2.html", "/deep3.html"}));
    std::vector<QString> left;
    for (const store::PromisedLink& link : promised())
        left.push_back(link.url);
    EXPECT_EQ(left, urls({"/wide2.html", "/wide3.html", "/wide4.html", "/wide5.html", "/wide6.html",
                          "/wide1.htmlx"}));
}

// A site of the pages /p1.html to /pN.html: page p holds the keyword ambers(p) times and links
// to those of the pages targets(p) names that exist, in that order.
void serveNumberedPages(DelayingServer& server, int pages, const std::function<int(int)>& ambers,
                        const std::function<std::vector<int>(int)>& targets) {
    for (int page = 1; page <= pages; ++page) {
        std::string body = "<p>";
        for (int i = 0; i < ambers(page); ++i)
            body += "amber ";
        body += "</p>";
        for (const int to : targets(page))
            if (to >= 1 && to <= pages)
                body += "<a href=\"p" + std::to_string(to) + ".html\">x</a>";
        server.page("/p" + std::to_string(page) + ".html", body);
    }
}

TEST_F(BestFirst, FetchingAheadFetchesTheNextInItsOrderAndChangesNothingOfTheCrawl) {
    using namespace std::chrono_literals;
    // A tree of 40 pages that answer late, holding the keyword unequally often.
    DelayingServer slow(40ms);
    const int pages = 40;
    serveNumberedPages(
        slow, pages, [](int page) { return (page * 7) % 5; },
        [](int page) {
            return std::vector<int>{3 * page - 1, 3 * page, 3 * page + 1};
        });
    std::vector<std::vector<QString>> visits;
    std::vector<std::vector<QString>> shown;
    std::vector<std::vector<LinkRow>> rows;
    for (bool ahead : {false, true}) {
        makeSearchFile(file, {{slow.qurl("/p1.html"), true, 0, NeverSearchedText}},
                       {{QStringLiteral("amber"), 5}});
        storePolicy(ordered(search::WalkOrder::BestFirst));
        folder.toolkit().clearMessages();
        fetch::Fetcher fetcher;
        fetcher.setFetchAheadForTesting(ahead);
        PolicyFrontEnd frontEnd;
        crawl::RunCrawl(file, frontEnd, fetcher, folder.toolkit());
        visits.push_back(frontEnd.visited);
        shown.push_back(messages());
        std::vector<LinkRow> stored = readLinks(file);
        for (LinkRow& row : stored)
            row.searched = row.searched == NeverSearchedText ? row.searched : QString();
        rows.push_back(stored);
    }
    EXPECT_EQ(visits[1], visits[0]);
    EXPECT_EQ(shown[1], shown[0]);
    ASSERT_EQ(rows[1].size(), rows[0].size());
    for (std::size_t i = 0; i < rows[0].size(); ++i) {
        EXPECT_EQ(rows[1][i].url, rows[0][i].url);
        EXPECT_EQ(rows[1][i].relevance, rows[0][i].relevance);
        EXPECT_EQ(rows[1][i].searched, rows[0][i].searched);
    }
    EXPECT_EQ(int(visits[1].size()), pages);
    // With fetching ahead, several of the next links were in flight at once.
    EXPECT_GT(slow.inFlight().most(), 1);
}

// A crawl of a site on one host whose pages hold the keyword unequally often, so that walking
// best-first the order of the next links changes at almost every visit: fetching ahead still
// asks for each page about once, and the server never sees more requests at once than the
// limit per host, in either order.
class AheadRequests : public BestFirst, public ::testing::WithParamInterface<search::WalkOrder> {};

TEST_P(AheadRequests, EachPageIsAskedForOnceAndTheHostNeverSeesMoreThanItsLimitAtOnce) {
    using namespace std::chrono_literals;
    DelayingServer site(5ms);
    const int pages = 400;
    serveNumberedPages(
        site, pages, [](int page) { return (page * 37) % 7; },
        [](int page) {
            return std::vector<int>{page + 1, (page * 7 + 3) % pages + 1,
                                    (page * 13 + 5) % pages + 1, (page * 29 + 11) % pages + 1};
        });
    makeSearchFile(file, {{site.qurl("/p1.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    storePolicy(ordered(GetParam()));
    PolicyFrontEnd frontEnd;
    run(frontEnd);

    const int visits = int(frontEnd.visited.size());
    EXPECT_EQ(visits, pages);
    EXPECT_LE(site.totalRequests(), visits + visits / 50)
        << site.abandoned() << " requests were given up before their answers";
    EXPECT_LE(site.inFlight().most(), int(fetch::MaxTransfersPerHost));
}

INSTANTIATE_TEST_SUITE_P(Orders, AheadRequests,
                         ::testing::Values(search::WalkOrder::Table, search::WalkOrder::BestFirst),
                         [](const auto& info) {
                             return info.param == search::WalkOrder::Table ? "Table" : "BestFirst";
                         });

// Walking best-first with links read ahead, the links the next visits will raise are worked
// out from the pages read ahead only where a page's answer takes longer than a visit: behind a
// slow server, and not on a fast one, where that work would only slow the run.
struct ForecastCase {
    const char* name;
    std::chrono::milliseconds delay; // of every answer
    bool worthIt;
};

void PrintTo(const ForecastCase& c, std::ostream* out) {
    *out << c.name;
}

class ForecastOn : public BestFirst, public ::testing::WithParamInterface<ForecastCase> {};

TEST_P(ForecastOn, IsWorkedOutOnlyWhereAnswersTakeLongerThanVisits) {
    DelayingServer site(GetParam().delay);
    // Pages of many links, so that a visit stores a good many rows.
    const int pages = 24;
    serveNumberedPages(
        site, pages, [](int page) { return (page * 37) % 7; },
        [](int page) {
            std::vector<int> targets;
            for (int i = 1; i <= 150; ++i)
                targets.push_back((page * 7 + i * 13) % pages + 1);
            return targets;
        });
    makeSearchFile(file, {{site.qurl("/p1.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    search::CrawlPolicy policy = ordered(search::WalkOrder::BestFirst);
    policy.links = search::LinkReading::Html;
    storePolicy(policy);
    const std::size_t before = crawl::PagesForeseenForTesting();
    PolicyFrontEnd frontEnd;
    run(frontEnd);
    ASSERT_EQ(int(frontEnd.visited.size()), pages);
    EXPECT_EQ(crawl::PagesForeseenForTesting() > before, GetParam().worthIt);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ForecastOn,
    ::testing::Values(ForecastCase{"Slow", std::chrono::milliseconds(150), true},
                      ForecastCase{"Fast", std::chrono::milliseconds(0), false}),
    [](const ::testing::TestParamInfo<ForecastCase>& info) {
        return std::string(info.param.name);
    });

// A front end that, as the visit of one link begins, waits until the server has been asked for
// that link's page (no longer than a generous bound) and tells whether it had been.
class AskedBeforeItsVisit : public PolicyFrontEnd {
public:
    explicit AskedBeforeItsVisit(QString link) : link_(std::move(link)) {}

    // The server's handler of the link's page, on the server's thread.
    void asked() {
        {
            std::lock_guard lock(mutex_);
            asked_ = true;
        }
        changed_.notify_all();
    }
    void visitStarting(const QString& url) override {
        PolicyFrontEnd::visitStarting(url);
        if (url != link_)
            return;
        std::unique_lock lock(mutex_);
        askedFirst = changed_.wait_for(lock, std::chrono::seconds(20), [&] { return asked_; });
    }

    std::optional<bool> askedFirst;

private:
    const QString link_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
};

TEST_F(BestFirst, ALinkTheVisitBeforeRaisedIsAskedForBeforeItsOwnVisitBegins) {
    // later.html stands behind more links than the walk fetches ahead (on the other host, which
    // the walk takes first while nothing is known of it); the page whose URL holds the keyword,
    // visited second, finds it again and raises it to the walk's top: it is the third visit,
    // and its page is asked for before that visit begins.
    std::vector<std::string> start;
    for (int i = 1; i <= 40; ++i) {
        const std::string path = "/plain" + std::to_string(i) + ".html";
        away.page(path, page("nothing", {}));
        start.push_back(away.url(path));
    }
    start.push_back("later.html");
    start.push_back("amber-rich.html");
    home.page("/start.html", page("start", start));
    home.page("/amber-rich.html", page("amber amber amber", {"later.html"}));
    AskedBeforeItsVisit frontEnd(home.qurl("/later.html"));
    home.handle("/later.html", [&](const httplib::Request&, httplib::Response& response) {
        frontEnd.asked();
        response.set_content("<p>nothing</p>", "text/html");
    });
    makeSearch(ordered(search::WalkOrder::BestFirst));

    run(frontEnd);

    ASSERT_GE(frontEnd.visited.size(), 3u);
    EXPECT_EQ(frontEnd.visited[1], home.qurl("/amber-rich.html"));
    EXPECT_EQ(frontEnd.visited[2], home.qurl("/later.html"));
    EXPECT_EQ(frontEnd.askedFirst, std::optional<bool>(true));
    EXPECT_EQ(home.hits("/later.html"), 1);
    EXPECT_EQ(int(frontEnd.visited.size()), 43);
}

TEST_F(BestFirst, AnAnchorTextThatHoldsAKeywordPutsItsLinkFirst) {
    makeSearchFile(file, {{home.qurl("/start.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    {
        search::SearchFile search;
        search.open(file, store::OpenMode::Write);
        search.openWalk();
        search.walkBestFirst();
        search.toFirstLink();
        search.stampCurrent(QDateTime::currentDateTime());
        // A page of no relevance whose reader gives each link's anchor text.
        crawl::VisitResult visit;
        visit.fetched = true;
        visit.relevance = 0;
        visit.links = text::ListLinks(
            QStringLiteral(
                "<a href=\"a.html\">x</a><a href=\"b.html\">y</a><a href=\"c.html\">z</a>"),
            home.qurl("/"), folder.toolkit());
        visit.links.anchors = {QStringLiteral("plain"), QStringLiteral("all about AMBER"),
                               QString()};
        const crawl::LinkPromise promise({search::Keyword{QStringLiteral("amber"), 5}});
        crawl::StoreVisit(search, visit, folder.toolkit(), nullptr, &promise);
        search.toFirstLink();
        EXPECT_EQ(search.currentUrl(), home.qurl("/b.html"));
    }
    std::vector<QString> order;
    for (const store::PromisedLink& link : promised())
        order.push_back(link.url);
    EXPECT_EQ(order, urls({"/b.html", "/a.html", "/c.html"}));
}

TEST_F(BestFirst, WhileNoPageIsRelevantTheLinksReadAheadAreTheWalksNextVisitsInItsOrder) {
    makeSearchFile(file, {{home.qurl("/start.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    search::SearchFile search;
    search.open(file, store::OpenMode::Write);
    search.openWalk();
    search.walkBestFirst();
    search.toFirstLink();
    const crawl::LinkPromise promise({search::Keyword{QStringLiteral("amber"), 5}});
    const auto visitCurrent = [&](const QString& page, std::vector<QString> anchors) {
        search.stampCurrent(QDateTime::currentDateTime());
        crawl::VisitResult visit;
        visit.fetched = true;
        visit.relevance = 0;
        visit.links = text::ListLinks(page, home.qurl("/"), folder.toolkit());
        visit.links.anchors = std::move(anchors);
        crawl::StoreVisit(search, visit, folder.toolkit(), nullptr, &promise);
        search.toFirstLink();
    };
    // Two folders, two groups: the first holds both links of most promise, so that taking
    // the groups' best links in turn is not the walk's order.
    visitCurrent(QStringLiteral("<a href=\"a/1.html\">x</a><a href=\"a/2.html\">x</a>"
                                "<a href=\"b/1.html\">x</a><a href=\"b/2.html\">x</a>"),
                 {QStringLiteral("amber amber"), QStringLiteral("amber amber"),
                  QStringLiteral("amber"), QStringLiteral("plain")});
    const std::vector<QString> ahead = search.nextUnvisitedUrls(3);
    std::vector<QString> walked;
    for (int visit = 0; visit < 4 && !search.atEnd(); ++visit) {
        walked.push_back(search.currentUrl());
        visitCurrent(QStringLiteral("<p>nothing</p>"), {});
    }
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked.front(), home.qurl("/a/1.html"));
    EXPECT_EQ(ahead, std::vector<QString>(walked.begin() + 1, walked.end()));
}

// The rows a query of the file gives, each column as text.
// A site of two folders on one host: the pages of /rich/ hold the keyword, those of /poor/
// do not, and no link's words say so. The start page lists them alternately; each page links
// on to the next pages of both folders.
void serveTwoFolders(LoopbackServer& home) {
    const int each = 8;
    std::string start = "<p>amber</p>";
    for (int i = 1; i <= 3; ++i)
        start += "<a href=\"poor/p-" + std::to_string(i) + ".html\">x</a><a href=\"rich/r-" +
                 std::to_string(i) + ".html\">x</a>";
    home.page("/start.html", start);
    for (int i = 1; i <= each; ++i) {
        std::string links;
        for (int next = i + 3; next <= i + 4 && next <= each; ++next)
            links += "<a href=\"../poor/p-" + std::to_string(next) +
                     ".html\">x</a><a href=\"../rich/r-" + std::to_string(next) + ".html\">x</a>";
        home.page("/poor/p-" + std::to_string(i) + ".html", "<p>nothing</p>" + links);
        home.page("/rich/r-" + std::to_string(i) + ".html",
                  "<p>amber amber" + std::string(i % 3 == 0 ? " amber" : "") + "</p>" + links);
    }
}

TEST_F(BestFirst, ASecondRunGoesOnWithWhatTheFirstLearnt) {
    serveTwoFolders(home);
    makeSearch(ordered(search::WalkOrder::BestFirst));
    PolicyFrontEnd whole;
    run(whole);
    ASSERT_EQ(whole.visited.size(), 17u);
    // The start page says as much of /poor/p-2 as of /rich/r-2, found after it, and so on;
    // learnt from the folders' pages, the rich one is visited first.
    const auto at = [&](const char* path) {
        return std::find(whole.visited.begin(), whole.visited.end(), home.qurl(path)) -
               whole.visited.begin();
    };
    EXPECT_LT(at("/rich/r-2.html"), at("/poor/p-2.html"));
    EXPECT_LT(at("/rich/r-3.html"), at("/poor/p-3.html"));
    for (std::int32_t first : {1, 3, 6}) {
        SCOPED_TRACE(std::to_string(first) + " pages, then the rest");
        makeSearch(ordered(search::WalkOrder::BestFirst, first));
        PolicyFrontEnd before;
        run(before);
        storePolicy(ordered(search::WalkOrder::BestFirst));
        PolicyFrontEnd after;
        run(after);
        std::vector<QString> visited = before.visited;
        visited.insert(visited.end(), after.visited.begin(), after.visited.end());
        EXPECT_EQ(visited, whole.visited);
    }
}

TEST_F(BestFirst, EachLinkKeepsThePageItWasFirstFoundOnAndEachVisitIsKept) {
    serveTwoFolders(home);
    makeSearch(ordered(search::WalkOrder::BestFirst, 3));
    PolicyFrontEnd frontEnd;
    run(frontEnd);
    // Visited: start (row 1), poor/p-1 (row 2), rich/r-1 (row 3). The links left, with the row
    // of the page that listed them first.
    const auto finders = queryRows(file, "SELECT URL, finder FROM promise ORDER BY place");
    const std::vector<std::vector<QString>> expected = {
        {home.qurl("/rich/r-2.html"), "1"}, {home.qurl("/poor/p-2.html"), "1"},
        {home.qurl("/poor/p-3.html"), "1"}, {home.qurl("/rich/r-3.html"), "1"},
        {home.qurl("/poor/p-4.html"), "2"}, {home.qurl("/rich/r-4.html"), "2"},
        {home.qurl("/poor/p-5.html"), "2"}, {home.qurl("/rich/r-5.html"), "2"}};
    std::vector<std::vector<QString>> sorted = finders;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::vector<QString>> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sorted, sortedExpected);
    // One row for each visit, in visit order, with its finder and relevance.
    EXPECT_EQ(
        queryRows(file, "SELECT place, finder, relevance FROM walk ORDER BY rowid"),
        (std::vector<std::vector<QString>>{{"1", "0", "1"}, {"2", "1", "0"}, {"3", "1", "2"}}));
}

TEST_F(BestFirst, AFileWhosePromiseTableHasTheEarlierLayoutIsMigratedAndRuns) {
    // As the earlier program left a search after its first visit: the start page visited, two
    // links with their promise, in a table without finder or group, read through its own index.
    home.page("/start.html", page("amber", {"a.html", "b.html"}));
    home.page("/a.html", page("nothing", {}));
    home.page("/b.html", page("amber", {"c.html"}));
    home.page("/c.html", page("nothing", {}));
    makeSearchFile(file,
                   {{home.qurl("/start.html"), true, 1, QStringLiteral("2026-12-01 10:00:00")},
                    {home.qurl("/a.html"), false, 0, NeverSearchedText},
                    {home.qurl("/b.html"), false, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    storePolicy(ordered(search::WalkOrder::BestFirst));
    execSql(file, QStringLiteral("CREATE TABLE promise (URL TEXT NOT NULL PRIMARY KEY, promise "
                                 "INTEGER NOT NULL, found INTEGER NOT NULL, place INTEGER NOT "
                                 "NULL)"));
    execSql(file, QStringLiteral("CREATE INDEX promise_order ON promise(promise DESC, place)"));
    execSql(file, QStringLiteral("INSERT INTO promise VALUES ('%1', 100, 100, 2), ('%2', 300, "
                                 "300, 3)")
                      .arg(home.qurl("/a.html"), home.qurl("/b.html")));
    PolicyFrontEnd frontEnd;
    const crawl::RunResult result = run(frontEnd);
    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    // The stored promises still order the walk.
    EXPECT_EQ(frontEnd.visited, urls({"/b.html", "/a.html", "/c.html"}));
    EXPECT_EQ(queryRows(file, "SELECT name FROM sqlite_master WHERE tbl_name = 'promise' AND "
                              "type = 'index' AND sql IS NOT NULL"),
              (std::vector<std::vector<QString>>{{"promise_walk"}}));
    EXPECT_EQ(queryRows(file, "SELECT place, finder FROM walk ORDER BY rowid"),
              (std::vector<std::vector<QString>>{{"3", "0"}, {"2", "0"}, {"4", "3"}}));
    EXPECT_EQ(integrityCheck(file), QStringLiteral("ok"));
}

// The estimate of one link, as the walk judges it.
struct PromiseCase {
    const char* name;
    std::int32_t pageRelevance;
    const char* url;
    const char* anchor;
    std::int32_t promise;
    std::size_t pageLinks = 1;
};

void PrintTo(const PromiseCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkPromiseOf : public ::testing::TestWithParam<PromiseCase> {};

TEST_P(LinkPromiseOf, WeighsThePageAndTheLinksOwnWordsAsScoringWeighsKeywords) {
    // Two keywords: amber of importance 5, Straße of importance 10; each count weighs
    // importance / 5 / 2 as in scoring, and a link's own words four times as much.
    const crawl::LinkPromise promise({search::Keyword{QStringLiteral("amber"), 5},
                                      search::Keyword{QStringLiteral("Straße"), 10}});
    const PromiseCase& c = GetParam();
    EXPECT_EQ(promise.of(c.pageRelevance, QString::fromUtf8(c.url), QString::fromUtf8(c.anchor),
                         c.pageLinks),
              c.promise);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkPromiseOf,
    ::testing::Values(
        PromiseCase{"Nothing", 0, "http://a.org/x.html", "", 0},
        PromiseCase{"PageAlone", 7, "http://a.org/x.html", "more", 700},
        PromiseCase{"NegativePageCountsAsNone", -3, "http://a.org/x.html", "", 0},
        PromiseCase{"PageOfTenLinksCountsWhole", 7, "http://a.org/x.html", "", 700, 10},
        PromiseCase{"PageOfManyLinksIsSharedOut", 7, "http://a.org/amber.html", "", 375, 40},
        PromiseCase{"KeywordInUrlAnyCase", 0, "http://a.org/AMBER.html", "", 200},
        PromiseCase{"KeywordInAnchor", 1, "http://a.org/x.html", "Amber and amber", 500},
        PromiseCase{"UrlAndAnchorAdd", 0, "http://a.org/amber", "amber", 400},
        PromiseCase{"WeightedByImportance", 0, "http://a.org/x", "STRASSE straße", 400},
        PromiseCase{"CappedAsScoringCaps", 0,
                    "http://a.org/amberamberamberamberamberamberamberamberamberamberamberamber", "",
                    2000}),
    [](const ::testing::TestParamInfo<PromiseCase>& info) { return std::string(info.param.name); });

TEST(LinkPromiseOfPlainAnchors, FollowsEachPageAskedOf) {
    // Pages in turn, of other relevances and other numbers of links, each asked of anchors
    // without a keyword: what each says is its own.
    const crawl::LinkPromise promise({search::Keyword{QStringLiteral("amber"), 5}});
    struct Page {
        std::int32_t relevance;
        std::size_t links;
        std::int32_t says;
    };
    for (const Page& page : {Page{7, 1, 700}, Page{7, 40, 175}, Page{0, 40, 0}, Page{9, 2000, 5},
                             Page{9, 40, 225}, Page{7, 40, 175}, Page{-2, 40, 0}}) {
        EXPECT_EQ(promise.foundWithWords(page.relevance, 0.0, page.links), page.says)
            << page.relevance << " of " << page.links;
        EXPECT_EQ(promise.found(page.relevance, QStringLiteral("more"), page.links), page.says)
            << page.relevance << " of " << page.links;
    }
}

// Pages' anchors and the keywords that judge them: what the words scores of a page's anchors
// read together (as a page read ahead gives them) say of each link must be what its own anchor
// says when read alone.
struct AnchorsCase {
    const char* name;
    std::vector<search::Keyword> keywords;
    std::vector<QString> anchors;
};

void PrintTo(const AnchorsCase& c, std::ostream* out) {
    *out << c.name;
}

// Many anchors of which few hold the keyword, more of them than the scores held at once, the
// first of them met again after the others: the held scores are let go and read anew.
std::vector<QString> manyAnchors() {
    std::vector<QString> anchors;
    for (int i = 0; i < 10000; ++i)
        anchors.push_back(i % 997 == 3 ? QStringLiteral("the amber room %1").arg(i)
                                       : QStringLiteral("section %1").arg(i));
    for (int i = 0; i < 50; ++i)
        anchors.push_back(anchors[std::size_t(i)]);
    return anchors;
}

class AnchorWordsOf : public ::testing::TestWithParam<AnchorsCase> {};

TEST_P(AnchorWordsOf, SayOfEachLinkWhatItsAnchorAloneSays) {
    const AnchorsCase& c = GetParam();
    const crawl::LinkPromise promise(c.keywords);
    text::LinkList links;
    for (std::size_t i = 0; i < c.anchors.size(); ++i) {
        links.joined += QStringLiteral("http://a.org/%1.html|").arg(i);
        links.ends.push_back(links.joined.size() - 1);
    }
    links.anchors = c.anchors;
    // Twice: once as the anchors are met, once from what is held of them.
    for (int pass = 0; pass < 2; ++pass) {
        const crawl::AnchorWords words = promise.anchorWords(links);
        ASSERT_EQ(words.size(), links.size());
        for (const std::int32_t relevance : {0, 7}) {
            for (std::size_t i = 0; i < links.size(); ++i) {
                const std::int32_t alone =
                    promise.found(relevance, QStringView(c.anchors[i]), links.size());
                ASSERT_EQ(promise.foundWithWords(relevance, words[i], links.size()), alone)
                    << "pass " << pass << ", relevance " << relevance << ", link " << i << ": "
                    << c.anchors[i].toStdString();
                ASSERT_EQ(promise.found(relevance, c.anchors[i], links.size()), alone);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorWordsOf,
    ::testing::Values(
        // Anchors as long as the shortest keyword hold it; shorter ones cannot.
        AnchorsCase{"AsLongAsTheShortestKeyword",
                    {{QStringLiteral("amber"), 5}, {QStringLiteral("Straße"), 10}},
                    {QStringLiteral("AMBER"), QStringLiteral("ambe"), QStringLiteral("STRAßE"),
                     QStringLiteral("more"), QString(), QStringLiteral("amber"),
                     QStringLiteral("straß"), QStringLiteral("an amber"), QStringLiteral("AMBER")}},
        // A keyword holding a surrogate is counted in the plain text, by other rules: no
        // anchor is passed over for its length.
        AnchorsCase{"AKeywordCountedInThePlainText",
                    {{QStringLiteral("amber"), 5}, {QString::fromUtf8("x\xF0\x9F\x98\x80y"), 8}},
                    {QString::fromUtf8("x\xF0\x9F\x98\x80y"), QStringLiteral("xy"),
                     QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("amber"),
                     QString::fromUtf8("X\xF0\x9F\x98\x80Y")}},
        AnchorsCase{"NoKeywordButAnEmptyOne",
                    {{QString(), 5}},
                    {QStringLiteral("amber"), QString(), QStringLiteral("a")}},
        AnchorsCase{"MoreAnchorsThanAreHeld", {{QStringLiteral("amber"), 5}}, manyAnchors()},
        // The few anchors that score at the first and the last link, and nowhere else.
        AnchorsCase{"ScoringAtTheEnds",
                    {{QStringLiteral("amber"), 5}},
                    {QStringLiteral("amber"), QStringLiteral("x"), QStringLiteral("y"),
                     QStringLiteral("z"), QStringLiteral("amber amber")}}),
    [](const ::testing::TestParamInfo<AnchorsCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
