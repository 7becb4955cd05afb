// A robots.txt longer than the part of it that is read, in whole runs over a loopback host: the
// lines before the limit apply, and a line the limit cuts counts only if it ended there, so
// that no rule is read shorter (and wider) than the site wrote it.
#include "fetch/Robots.h"
#include "tests/crawl/PolicyFixture.h"

#include <ostream>
#include <set>

namespace spindrel::test {
namespace {

// The pages the start page links to.
const std::vector<std::string> Pages{"/early.html", "/public.html", "/private-area.html",
                                     "/private-area/open.html"};

struct CutCase {
    const char* name;
    const char* head;     // the rules at the top of the file
    const char* crossing; // the line the limit falls on, without its line end
    const char* lineEnd;
    // Where the limit falls, in bytes from the start of crossing (lineEnd included).
    std::size_t cutAt;
    std::set<std::string> disallowed; // of Pages
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }
};

// head, a comment that fills the file up to crossing, crossing placed so that the limit falls
// cutAt bytes into it, and after a line end a rule past the limit that would keep out every
// page if it were read.
std::string robotsOf(const CutCase& c) {
    std::string robots = c.head;
    const std::size_t crossingAt = fetch::MaxRobotsBytes - c.cutAt;
    robots += '#' + std::string(crossingAt - robots.size() - 2, '.') + '\n';
    robots += std::string(c.crossing) + c.lineEnd;
    if (*c.lineEnd != '\0')
        robots += "Disallow: /\n";
    return robots;
}

class RobotsLimit : public PolicyCrawl, public ::testing::WithParamInterface<CutCase> {};

TEST_P(RobotsLimit, ReadsOnlyTheWholeLinesBeforeIt) {
    const CutCase& c = GetParam();
    const std::string robots = robotsOf(c);
    ASSERT_EQ(robots.find(c.crossing), fetch::MaxRobotsBytes - c.cutAt);
    home.respond("/robots.txt", 200, "text/plain", robots);
    std::vector<std::string> links;
    for (const std::string& page : Pages) {
        home.page(page, "<p>amber</p>");
        links.push_back(page.substr(1));
    }
    home.page("/start.html", linking(links));
    search::CrawlPolicy policy;
    policy.scope = search::ScopeKind::Any;
    policy.robots = true;
    makeSearch(policy);
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    EXPECT_EQ(home.hits("/robots.txt"), 1);
    for (const std::string& page : Pages)
        EXPECT_EQ(home.hits(page), c.disallowed.count(page) != 0 ? 0 : 1) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, RobotsLimit,
    ::testing::Values(
        // Read as "Disallow: /p", the rule would keep out every path that begins with /p.
        CutCase{"ACutDisallowIsLeftOut",
                "User-agent: *\nDisallow: /early\n",
                "Disallow: /private-area",
                "\n",
                12,
                {"/early.html"}},
        // Read as "Allow: /pr", the rule would let in what the site kept out.
        CutCase{"ACutAllowIsLeftOut",
                "User-agent: *\nDisallow: /p\n",
                "Allow: /private-area/open.html",
                "\n",
                10,
                {"/public.html", "/private-area.html", "/private-area/open.html"}},
        CutCase{"ALineEndingAtTheLimitCounts",
                "User-agent: *\nDisallow: /early\n",
                "Disallow: /private-area",
                "\n",
                23,
                {"/early.html", "/private-area.html", "/private-area/open.html"}},
        CutCase{"ALineCutBetweenItsCarriageReturnAndLineFeedCounts",
                "User-agent: *\nDisallow: /early\n",
                "Disallow: /private-area",
                "\r\n",
                24,
                {"/early.html", "/private-area.html", "/private-area/open.html"}},
        CutCase{"ALineWhoseEndIsTheLastByteReadCounts",
                "User-agent: *\nDisallow: /early\n",
                "Disallow: /public",
                "\n",
                18,
                {"/early.html", "/public.html"}},
        CutCase{"AFileOfExactlyTheLimitKeepsItsLastLineWithoutALineEnd",
                "User-agent: *\nDisallow: /early\n",
                "Disallow: /public",
                "",
                17,
                {"/early.html", "/public.html"}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
