// A search's crawl policy at work in whole runs over two loopback hosts: what its scope and
// patterns keep, its page limit, and a search without a policy crawled as it always was.
#include "tests/crawl/PolicyFixture.h"

#include "failure/Failure.h"

namespace spindrel::test {
namespace {

// Crawls small sites from their starting links to the end of the run and compares what a policy,
// or its absence, changes. Pages, rows and policy are put in place first, then run() does the
// whole crawl, and the checks read its result, the stored URLs, the messages, the front end's
// totals and the servers' hit counts. The hit counts matter beside the stored URLs: they show that
// a link left out was not requested either.
TEST_F(PolicyCrawl, WithoutAPolicyEveryLinkIsKeptWithTheMessagesOfOld) {
    // The five messages expected follow from the order of visits: start.html adds a.html and
    // x.html and repeats a.html, then a.html links back to start.html, and last x.html links to
    // a.html, which is already stored.
    home.page("/start.html", linking({"a.html", away.url("/x.html"), "a.html"}));
    home.page("/a.html", linking({"start.html"}));
    away.page("/x.html", linking({home.url("/a.html")}));
    makeSearch(std::nullopt);
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_TRUE(result.failure.isEmpty());
    EXPECT_EQ(result.pages, 3);
    // Without a policy the front end is still given a limit, 1001 here, where a policy with a
    // limit of 3 gives it 3.
    EXPECT_EQ(frontEnd.pageLimit, 1001);
    EXPECT_EQ(storedUrls(), (std::vector<QString>{home.qurl("/start.html"), home.qurl("/a.html"),
                                                  away.qurl("/x.html")}));
    EXPECT_EQ(away.hits("/x.html"), 1);
    // Nothing but the messages of a search without a policy, robots.txt never asked for.
    EXPECT_EQ(messages(), (std::vector<QString>{
                              home.qurl("/a.html") + " added",
                              away.qurl("/x.html") + " added",
                              home.qurl("/a.html") + " rejected as duplicate",
                              home.qurl("/start.html") + " rejected as duplicate",
                              home.qurl("/a.html") + " rejected as duplicate",
                          }));
    EXPECT_EQ(home.hits("/robots.txt") + away.hits("/robots.txt"), 0);
    EXPECT_EQ(frontEnd.total(&crawl::VisitOutcome::outOfScope), 0);
}

TEST_F(PolicyCrawl, HostsScopeKeepsTheCrawlOnItsHostAndCountsWhatItLeavesOut) {
    home.page("/start.html", linking({"a.html", away.url("/x.html"), "a.html"}));
    home.page("/a.html", linking({away.url("/y.html")}));
    away.page("/x.html", "<p>amber</p>");
    makeSearch(scoped(search::ScopeKind::Hosts));
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(storedUrls(), (std::vector<QString>{home.qurl("/start.html"), home.qurl("/a.html")}));
    EXPECT_EQ(away.hits("/x.html") + away.hits("/y.html"), 0);
    EXPECT_EQ(messages(), (std::vector<QString>{
                              home.qurl("/a.html") + " added",
                              away.qurl("/x.html") + " not added: outside the search's scope",
                              home.qurl("/a.html") + " rejected as duplicate",
                              away.qurl("/y.html") + " not added: outside the search's scope",
                          }));
    // The totals add up both visits: start.html has one link added, one duplicate and one out of
    // scope, and a.html has one more out of scope.
    EXPECT_EQ(frontEnd.total(&crawl::VisitOutcome::outOfScope), 2);
    EXPECT_EQ(frontEnd.total(&crawl::VisitOutcome::linksAdded), 1);
    EXPECT_EQ(frontEnd.total(&crawl::VisitOutcome::duplicates), 1);
}

TEST_F(PolicyCrawl, PrefixScopeAndPatternsNarrowWhatIsKept) {
    // Of the six links two are kept: guide.html by the first include and print/guide.txt by the
    // second. The blog post ends in .html but lies outside /docs/, the key page matches an include
    // but is excluded, notes.txt matches no include, and the last /docs/ page is on the other
    // host.
    home.page("/docs/", linking({"guide.html", "/blog/post.html", "private/key.html", "notes.txt",
                                 away.url("/docs/x.html"), "print/guide.txt"}));
    home.page("/docs/guide.html", "<p>amber</p>");
    search::CrawlPolicy policy = scoped(search::ScopeKind::Prefix);
    // One matching include is enough to keep a link, while a matching exclude drops it even if an
    // include matches too.
    policy.include << QStringLiteral("\\.html$") << QStringLiteral("/print/");
    policy.exclude << QStringLiteral("/private/");
    makeSearch(policy, "/docs/");
    PolicyFrontEnd frontEnd;

    run(frontEnd);

    // print/guide.txt is stored although no page is served for it, since a link is kept when it is
    // found, before its own visit.
    EXPECT_EQ(storedUrls(),
              (std::vector<QString>{home.qurl("/docs/"), home.qurl("/docs/guide.html"),
                                    home.qurl("/docs/print/guide.txt")}));
    // Outside the prefix, excluded, matching no include, and on another host.
    EXPECT_EQ(frontEnd.total(&crawl::VisitOutcome::outOfScope), 4);
    EXPECT_EQ(home.hits("/blog/post.html") + home.hits("/docs/private/key.html"), 0);
}

TEST_F(PolicyCrawl, TheRunEndsAtThePolicysPageLimitAndSaysWhatIsLeft) {
    std::vector<LinkRow> rows;
    // This test serves no page at these addresses, so the visits count toward the limit without
    // one: 10 starting rows less 3 visits leave the 7 unvisited checked below.
    for (int i = 0; i < 10; ++i)
        rows.push_back(
            {QStringLiteral("http://127.0.0.1:9/p%1.html").arg(i), true, 0, NeverSearchedText});
    makeSearchFile(file, rows, {{QStringLiteral("amber"), 5}});
    search::CrawlPolicy policy;
    policy.limit = 3;
    // The policy goes into the search file, so makeSearchFile() has to come first.
    storePolicy(policy);
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(result.pageLimit, 3);
    EXPECT_EQ(frontEnd.pageLimit, 3);
    EXPECT_TRUE(result.pageLimitReached);
    EXPECT_EQ(result.unvisitedLeft, 7);
}

TEST_F(PolicyCrawl, APolicyThatCannotBeUsedEndsTheRunBeforeAnyVisit) {
    home.page("/start.html", "<p>amber</p>");
    makeSearch(scoped(search::ScopeKind::Hosts));
    // Written straight into the table because ScopeKind has no way to express such a value. A
    // usable policy is stored first so that there is a row to change.
    execSql(file, QStringLiteral("UPDATE policy SET value = 'everywhere' WHERE name = 'scope'"));
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_TRUE(result.failure.contains(QStringLiteral("everywhere")))
        << result.failure.toStdString();
    // The starting page is served and could have been visited, so zero pages and zero hits show
    // that the policy is checked before the first fetch.
    EXPECT_EQ(result.pages, 0);
    EXPECT_EQ(home.hits("/start.html"), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Run search: ")))
        << messages()[0].toStdString();
}

} // namespace
} // namespace spindrel::test
