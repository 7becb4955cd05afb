// The windows and the crawl policy: Run Search honours the policy of a file that has one, its
// link reader included, and New Search writes none.
#include "search/CrawlPolicy.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/crawl/CrawlFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/windows/DefineFixture.h"

namespace spindrel::test {
namespace {

class WindowPolicy : public CrawlFixture {
protected:
    LoopbackServer home;
    LoopbackServer away{0, "localhost"};
};

TEST_F(WindowPolicy, RunSearchKeepsToTheScopeAndObeysRobotsTxtWithTheMessagesInBoxes) {
    home.respond("/robots.txt", 200, "text/plain", "User-agent: *\nDisallow: /private\n");
    home.page("/", "<p>amber</p><a href=\"private.html\">p</a><a href=\"" + away.url("/x.html") +
                       "\">x</a><a href=\"open.html\">o</a>");
    home.page("/open.html", "<p>amber</p>");
    home.page("/private.html", "<p>amber</p>");
    load({{home.qurl("/"), true, 0, NeverSearchedText}}, {{QStringLiteral("amber"), 5}});
    {
        search::SearchFile search;
        search.open(file, store::OpenMode::Write);
        search.setPolicy(search::NewSearchPolicy());
    }

    run();

    std::vector<QString> texts;
    for (const ui::RecordedMessage& message : folder.toolkit().messages())
        texts.push_back(message.text);
    EXPECT_EQ(texts, (std::vector<QString>{
                         home.qurl("/private.html") + " added",
                         away.qurl("/x.html") + " not added: outside the search's scope",
                         home.qurl("/open.html") + " added",
                         home.qurl("/private.html") + " disallowed by robots.txt",
                         QStringLiteral("Done - display report?"),
                     }));
    EXPECT_EQ(home.hits("/private.html") + away.hits("/x.html"), 0);
    EXPECT_EQ(home.hits("/robots.txt"), 1);
    EXPECT_EQ(readLinks(file).size(), 3u);
}

TEST_F(WindowPolicy, RunSearchReadsLinksWithThePolicysReader) {
    home.page("/", "<p>amber</p><a class=\"c\" href=\"open.html\">o</a>");
    home.page("/open.html", "<p>amber</p>");
    load({{home.qurl("/"), true, 0, NeverSearchedText}}, {{QStringLiteral("amber"), 5}});
    {
        search::SearchFile search;
        search.open(file, store::OpenMode::Write);
        search::CrawlPolicy policy;
        policy.links = search::LinkReading::Html;
        search.setPolicy(policy);
    }

    run();

    EXPECT_EQ(home.hits("/open.html"), 1);
    EXPECT_EQ(readLinks(file).size(), 2u);
}

class WindowNewSearch : public NewSearchFixture {};

TEST_F(WindowNewSearch, SavesNoPolicySoTheSearchIsCrawledAsItAlwaysWas) {
    setName(QStringLiteral("plain"));
    addURL(QStringLiteral("example.com"));
    addKeyword(QStringLiteral("amber"), QStringLiteral("5"));
    save();

    search::SearchFile saved;
    saved.open(folder.file(QStringLiteral("plain.mdb")), store::OpenMode::Read);
    EXPECT_EQ(saved.policy(), std::nullopt);
}

} // namespace
} // namespace spindrel::test
