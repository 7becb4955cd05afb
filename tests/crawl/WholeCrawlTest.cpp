// A whole crawl of a small loopback site, driven through the main window.
#include "tests/crawl/CrawlFixture.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/support/LoopbackServer.h"

#include <string>
#include <vector>

namespace spindrel::test {
namespace {

// The site outlives the main window, whose transfer control may still hold a connection to it.
struct Site {
    LoopbackServer site;
};

// Bases are built from left to right and destroyed in reverse, so naming Site first is what keeps
// the server alive until the fixture's window is gone.
class WholeCrawl : protected Site, public CrawlFixture {
protected:
    QString at(const std::string& path) const { return site.qurl(path); }

    // Captions in the order shown, each run of equal captions taken once.
    std::vector<QString> captionChanges() const {
        // Drops neighbouring repeats and nothing else: 1, 1, 2 becomes 1, 2, but a caption that
        // came back later would be listed again.
        std::vector<QString> changes;
        for (const QString& caption : captions)
            if (changes.empty() || changes.back() != caption)
                changes.push_back(caption);
        return changes;
    }
};

TEST_F(WholeCrawl, VisitsEveryReachablePageOnceScoresItAndReportsEveryLinkInOrder) {
    // Keywords: spindle (importance 10, 2 per occurrence), loom (importance 3, 0.6 per
    // occurrence); the relevance is rounded after each and the sum halved.
    site.page("/index.html",
              "<html><body class=\"spindle loom\"><p>spindle spindle loom</p>"
              "<a href=\"a.html\">relative</a>"
              "<a href=\"" +
                  site.url("/sub/b.html") +
                  "\">absolute</a>"
                  "<a href=\"mailto:weaver@example.test\">mail</a>"
                  "<a href=\"missing.html\">missing</a>"
                  "<a href=\"a.html#again\">the same again</a>"
                  "</body></html>"); // 4 + 0.6 -> 5, halved: 2
    site.page("/a.html", "<p>loom loom loom</p>"
                         "<a href=\"/sub/b.html\">root-relative</a>"
                         "<a href='c.html?from=a'>query</a>"); // 0 + 1.8 -> 2, halved: 1
    site.page("/sub/b.html", "<p>" + repeated("spindle", 12) +
                                 "</p>"
                                 "<a href=\"../c.html\">up</a>"
                                 "<a href=\"../index.html\">home</a>"
                                 "<a href=\"d.html\">down</a>"); // 20 + 0, halved: 10
    site.page("/c.html", "<p>nothing to see</p><a href='index.html'>home</a>"); // 0
    site.page("/sub/d.html", "<p>spindle and loom</p>"); // 2 + 0.6 -> 3, halved: 1
    // /missing.html has no handler: 404.

    load({{at("/index.html"), true, 0, NeverSearchedText}},
         {{QStringLiteral("spindle"), 10}, {QStringLiteral("loom"), 3}});
    run();

    for (const char* path :
         {"/index.html", "/a.html", "/sub/b.html", "/missing.html", "/c.html", "/sub/d.html"})
        EXPECT_EQ(site.hits(path), 1) << path;

    struct Expected {
        std::string path;
        bool starting;
        int relevance;
    };
    const std::vector<Expected> expected = {{"/index.html", true, 2},   {"/a.html", false, 1},
                                            {"/sub/b.html", false, 10}, {"/missing.html", false, 0},
                                            {"/c.html", false, 0},      {"/sub/d.html", false, 1}};
    const auto rows = readLinks(file);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].url, at(expected[i].path));
        EXPECT_EQ(rows[i].starting, expected[i].starting) << expected[i].path;
        EXPECT_EQ(rows[i].relevance, expected[i].relevance) << expected[i].path;
        EXPECT_NE(rows[i].searched, NeverSearchedText) << expected[i].path;
    }

    const auto added = [&](const std::string& path) { return at(path) + " added"; };
    const auto rejected = [&](const std::string& path) {
        return at(path) + " rejected as duplicate";
    };
    std::vector<QString> texts;
    for (const ui::RecordedMessage& message : folder.toolkit().messages())
        texts.push_back(message.text);
    const std::vector<QString> expectedTexts = {
        // index.html
        added("/a.html"), added("/sub/b.html"), added("/missing.html"), rejected("/a.html"),
        // a.html
        rejected("/sub/b.html"), added("/c.html"),
        // sub/b.html
        rejected("/c.html"), rejected("/index.html"), added("/sub/d.html"),
        // missing.html shows nothing; c.html
        rejected("/index.html"),
        // sub/d.html has no links; the run is over
        QStringLiteral("Done - display report?")};
    EXPECT_EQ(texts, expectedTexts);

    EXPECT_EQ(
        captionChanges(),
        (std::vector<QString>{file, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}));
    // missing.html was not found.
    EXPECT_EQ(window.windowTitle(), file + QStringLiteral(" - 1 fetch failed"));
    EXPECT_FALSE(window.running());
    EXPECT_TRUE(window.runSearchButton->isEnabled());
    EXPECT_EQ(integrityOf(file), "ok");
}

TEST_F(WholeCrawl, ASecondRunVisitsNothingAgain) {
    site.page("/index.html", "<a href=\"a.html\">a</a>");
    site.page("/a.html", "<a href=\"index.html\">back</a>");
    load({{at("/index.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("loom"), 5}});
    run();
    // Takes away the first run's link messages and its closing question, so what is counted below
    // belongs to the second run.
    folder.toolkit().clearMessages();
    run();

    EXPECT_EQ(site.hits("/index.html"), 1);
    EXPECT_EQ(site.hits("/a.html"), 1);
    // The closing question alone: no link was harvested again, and the question is asked even when
    // a run had nothing to visit.
    ASSERT_EQ(folder.toolkit().messages().size(), 1u);
    EXPECT_EQ(folder.toolkit().messages()[0].text, QStringLiteral("Done - display report?"));
}

} // namespace
} // namespace spindrel::test
