// What a prefix scope and the include and exclude patterns keep in whole runs over loopback:
// the folder of a starting URL, however it is written, and patterns that a backtracking matcher
// gives up on, matched to the end.
#include "tests/crawl/PolicyFixture.h"

#include <ostream>

namespace spindrel::test {
namespace {

// The links of the start page, each written as an absolute URL so that the page's own base
// cannot change them.
struct FoundLinks {
    std::string inFolder;    // /manual/a.html
    std::string inSubfolder; // /manual/sub/b.html
    std::string elsewhere;   // /other/c.html
    std::string textPrefix;  // /manualx.html: begins like the folder, yet lies beside it
    std::string longerPort;  // the host's port with a digit more: another server
    std::string otherHost;   // /manual/a.html on the host named localhost
};

struct PrefixCase {
    const char* name;
    const char* start;  // the starting URL's path, query included, after the host
    const char* served; // the path the start page is served at
    // Which of the links above the run keeps, in the order the page gives them.
    std::vector<std::string FoundLinks::*> kept;
    friend void PrintTo(const PrefixCase& c, std::ostream* out) { *out << c.name; }
};

class PrefixScopeCrawl : public PolicyCrawl, public ::testing::WithParamInterface<PrefixCase> {
protected:
    FoundLinks links{home.url("/manual/a.html"), home.url("/manual/sub/b.html"),
                     home.url("/other/c.html"),  home.url("/manualx.html"),
                     home.url("0/x.html"),       away.url("/manual/a.html")};
};

TEST_P(PrefixScopeCrawl, KeepsTheLinksWithinTheStartingURLsFolder) {
    const PrefixCase& c = GetParam();
    home.page(c.served, linking({links.inFolder, links.inSubfolder, links.elsewhere,
                                 links.textPrefix, links.longerPort, links.otherHost}));
    makeSearch(scoped(search::ScopeKind::Prefix), c.start);
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    std::vector<QString> expected{home.qurl(c.start)};
    for (std::string FoundLinks::*link : c.kept)
        expected.push_back(QString::fromStdString(links.*link));
    EXPECT_EQ(storedUrls(), expected);
    EXPECT_EQ(frontEnd.total(&crawl::VisitOutcome::outOfScope), 6 - int(c.kept.size()));
    EXPECT_EQ(away.hits("/manual/a.html"), 0);
}

using L = FoundLinks;
INSTANTIATE_TEST_SUITE_P(
    Starts, PrefixScopeCrawl,
    ::testing::Values(
        PrefixCase{"APageKeepsItsFolder",
                   "/manual/index.html",
                   "/manual/index.html",
                   {&L::inFolder, &L::inSubfolder}},
        PrefixCase{"AFolderKeepsItself", "/manual/", "/manual/", {&L::inFolder, &L::inSubfolder}},
        PrefixCase{"ABareHostKeepsItsWholeSiteOnly",
                   "",
                   "/",
                   {&L::inFolder, &L::inSubfolder, &L::elsewhere, &L::textPrefix}},
        PrefixCase{"TheQueryIsNoPartOfTheFolder",
                   "/manual/index.html?q=/a/b",
                   "/manual/index.html",
                   {&L::inFolder, &L::inSubfolder}}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

// A pattern whose backtracking grows exponentially with the run of letters it meets: a
// backtracking matcher spends its whole step budget on each such link and then reports no
// match, even where a later part of the URL does match. Many such links make the page cost
// seconds that way.
struct PatternCase {
    const char* name;
    bool include; // the pattern includes; else it excludes
    int fillers;  // more links like the unmatched one, each matching nothing
    bool keepsMatched;
    bool keepsUnmatched;
    friend void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.name; }
};

class CatastrophicPattern : public PolicyCrawl,
                            public ::testing::WithParamInterface<PatternCase> {};

TEST_P(CatastrophicPattern, IsMatchedToTheEndOnAPageOfLongURLs) {
    const PatternCase& c = GetParam();
    const std::string letters = "/" + std::string(400, 'a');
    const std::string matched = home.url(letters + "!a"); // ends in a run of "a": a match
    const std::string unmatched = home.url(letters + "!");
    std::vector<std::string> targets{matched, unmatched};
    for (int i = 0; i < c.fillers; ++i)
        targets.push_back(home.url(letters + "!" + std::to_string(i)));
    home.page("/start.html", linking(targets));
    search::CrawlPolicy policy = scoped(search::ScopeKind::Hosts);
    (c.include ? policy.include : policy.exclude) << QStringLiteral("(a+)+$");
    policy.limit = 3;
    makeSearch(policy);
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    const std::vector<QString> stored = storedUrls();
    auto storedHas = [&](const std::string& url) {
        return std::find(stored.begin(), stored.end(), QString::fromStdString(url)) != stored.end();
    };
    EXPECT_EQ(storedHas(matched), c.keepsMatched);
    EXPECT_EQ(storedHas(unmatched), c.keepsUnmatched);
    const int kept = int(c.keepsMatched) + int(c.keepsUnmatched);
    EXPECT_EQ(frontEnd.total(&crawl::VisitOutcome::outOfScope), 2 + c.fillers - kept);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, CatastrophicPattern,
    ::testing::Values(PatternCase{"IncludeKeepsTheMatchAmongMany", true, 600, true, false},
                      PatternCase{"ExcludeLeavesTheMatchOut", false, 0, false, true}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
