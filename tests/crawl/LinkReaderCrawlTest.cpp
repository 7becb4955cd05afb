// The policy's link reader in whole runs on loopback: links written the way most pages write
// them (attributes before href, unquoted, behind <base href>) are missed by the literal reader
// and found by the html one, with the same messages for what both find.
#include "tests/crawl/PolicyFixture.h"

namespace spindrel::test {
namespace {

class LinkReaderCrawl : public PolicyCrawl {
protected:
    void serveSite() {
        home.page("/start.html", "<p>amber</p>"
                                 "<a class=\"el\" href=\"a.html\">first</a>"
                                 "<a href=b.html>second</a>"
                                 "<a href=\"c.html\">third</a>"
                                 "<!-- <a href=\"hidden.html\">no</a> -->");
        home.page("/a.html", "<head><base href=\"/deep/\"></head><p>amber</p>"
                             "<a title='t' href='d.html'>fourth</a><a href=\"c.html\">again</a>");
        home.page("/b.html", "<p>amber</p>");
        home.page("/c.html", "<p>amber</p>");
        home.page("/deep/d.html", "<p>amber</p>");
        home.page("/deep/c.html", "<p>amber</p>");
    }

    search::CrawlPolicy reading(search::LinkReading links) {
        search::CrawlPolicy policy = scoped(search::ScopeKind::Hosts);
        policy.links = links;
        return policy;
    }

    // A crawl of the site under policy finds only the quoted hrefs right after "<a ".
    void expectReadLiterally(const std::optional<search::CrawlPolicy>& policy) {
        serveSite();
        makeSearch(policy);
        PolicyFrontEnd frontEnd;
        EXPECT_EQ(run(frontEnd).pages, 3);
        // The anchor within the comment is read too, and visited (a page the site does not have).
        EXPECT_EQ(storedUrls(),
                  (std::vector<QString>{home.qurl("/start.html"), home.qurl("/c.html"),
                                        home.qurl("/hidden.html")}));
    }
};

TEST_F(LinkReaderCrawl, TheLiteralReaderFindsOnlyQuotedHrefsRightAfterA) {
    expectReadLiterally(reading(search::LinkReading::Literal));
}

TEST_F(LinkReaderCrawl, TheHtmlReaderFindsEveryLinkInDocumentOrderBehindItsBase) {
    serveSite();
    makeSearch(reading(search::LinkReading::Html));
    PolicyFrontEnd frontEnd;
    EXPECT_EQ(run(frontEnd).pages, 6);
    EXPECT_EQ(storedUrls(),
              (std::vector<QString>{home.qurl("/start.html"), home.qurl("/a.html"),
                                    home.qurl("/b.html"), home.qurl("/c.html"),
                                    home.qurl("/deep/d.html"), home.qurl("/deep/c.html")}));
    EXPECT_EQ(home.hits("/hidden.html"), 0);
    EXPECT_EQ(messages(), (std::vector<QString>{
                              home.qurl("/a.html") + " added",
                              home.qurl("/b.html") + " added",
                              home.qurl("/c.html") + " added",
                              home.qurl("/deep/d.html") + " added",
                              home.qurl("/deep/c.html") + " added",
                          }));
}

TEST_F(LinkReaderCrawl, ASearchWithoutAPolicyReadsLinksLiterally) {
    expectReadLiterally(std::nullopt);
}

} // namespace
} // namespace spindrel::test
