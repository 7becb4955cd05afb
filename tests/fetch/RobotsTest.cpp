// What a robots.txt allows a crawler: the examples of the robots exclusion protocol's own text,
// then a table of cases of our own, and the parts of a URL the rules are matched against.
#include "fetch/Robots.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace spindrel::test {
namespace {

// One question put to one robots.txt: the text is parsed for the agent, then asked about the path,
// so the expected answer depends on both the group chosen and the rule that wins in it. The
// strings are literals, which last for the whole program, so rows can be copied freely without
// owning anything.
struct RobotsCase {
    // Becomes part of the test's name through caseName, so it must be unique within its table and
    // hold only letters, digits or underscores.
    const char* name;
    const char* robots;
    const char* agent; // the crawler's product token
    // Starts with a slash and may carry a query, the form RobotsPathOf gives; escapes stay as
    // written, since some rows test how they compare.
    const char* path;
    bool allowed;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const RobotsCase& c, std::ostream* out) { *out << c.name; }
};

class RobotsCases : public ::testing::TestWithParam<RobotsCase> {};

TEST_P(RobotsCases, AllowExactlyWhatTheRulesSay) {
    const RobotsCase& c = GetParam();
    // The agent is settled here, at parsing, and allows then takes just a path. Each row parses
    // afresh, so no row depends on another.
    const fetch::RobotsRules rules = fetch::RobotsRules::Parse(c.robots, c.agent);
    EXPECT_EQ(rules.allows(c.path), c.allowed) << c.path;
}

std::string caseName(const ::testing::TestParamInfo<RobotsCase>& info) {
    return info.param.name;
}

// The protocol's own example of several groups.
constexpr const char* Groups = "User-Agent: *\n"
                               "Disallow: *.gif$\n"
                               "Disallow: /example/\n"
                               "Allow: /publications/\n"
                               "\n"
                               "User-Agent: foobot\n"
                               "Disallow:/\n"
                               "Allow:/example/page.html\n"
                               "Allow:/example/allowed.gif\n"
                               "\n"
                               "User-Agent: barbot\n"
                               "User-Agent: bazbot\n"
                               "Disallow: /example/page.html\n"
                               "\n"
                               "User-Agent: quxbot\n"
                               "\n"
                               "EOF\n";
// Both patterns match the picture, and the Disallow of 28 characters beats the Allow of 14. The
// directory itself is matched by the Allow alone.
constexpr const char* Longest = "User-Agent: foobot\n"
                                "Allow: /example/page/\n"
                                "Disallow: /example/page/disallowed.gif\n";
// Two separate groups name the same agent. Keeping just the first would let /baz/x through, and
// keeping just the last would let /foo through; the rows ask for both.
constexpr const char* Merged = "user-agent: ExampleBot\n"
                               "disallow: /foo\n"
                               "disallow: /bar\n"
                               "\n"
                               "user-agent: ExampleBot\n"
                               "disallow: /baz\n";
// Disallow and Allow both have the pattern "/", one character long, so the tie must go to Allow.
// Were the trailing comment kept in the pattern, that Allow would no longer match "/" and the
// Disallow would win.
constexpr const char* Special = "User-agent: *\n"
                                "Disallow: /\n"
                                "Allow: / # comment in line\n"
                                "# comment on its own line\n"
                                "Allow: /this/path/exactly$\n"
                                "Allow: /this/*/exactly\n";
// The rows asked of this text all expect a refusal. A path no rule matches is allowed, so a
// comparison that failed to bring both spellings to one form would show up as true. The last rule
// spells "baz" entirely in escapes.
constexpr const char* Encoded = "User-agent: *\n"
                                "Disallow: /foo/bar?baz=quz\n"
                                "Disallow: /foo/bar/\xE3\x83\x84\n"
                                "Disallow: /foo/bar/%E3%83%85\n"
                                "Disallow: /foo/bar/%62%61%7A\n";

// In Groups, quxbot has a group without rules, and that still counts as its group: falling back to
// the star group would refuse /example/x.gif. The line "EOF" has no colon and adds no rule. For
// /images/a.gif?x the query belongs to the matched text, so "*.gif$" does not reach its end.
INSTANTIATE_TEST_SUITE_P(
    ProtocolExamples, RobotsCases,
    ::testing::Values(
        RobotsCase{"FoobotIsKeptOutOfAll", Groups, "foobot", "/", false},
        RobotsCase{"FoobotMayHaveItsPage", Groups, "foobot", "/example/page.html", true},
        RobotsCase{"FoobotMayHaveItsPicture", Groups, "foobot", "/example/allowed.gif", true},
        RobotsCase{"FoobotMayNotHaveOthers", Groups, "foobot", "/example/other.gif", false},
        RobotsCase{"BarbotIsKeptFromThePage", Groups, "barbot", "/example/page.html", false},
        RobotsCase{"BazbotSharesBarbotsGroup", Groups, "bazbot", "/example/page.html", false},
        RobotsCase{"BarbotMayHaveTheRest", Groups, "barbot", "/example/other.html", true},
        RobotsCase{"QuxbotsEmptyGroupAllowsAll", Groups, "quxbot", "/example/x.gif", true},
        RobotsCase{"OthersFollowTheStarGroup", Groups, "otherbot", "/example/x.html", false},
        RobotsCase{"OthersMayNotHavePictures", Groups, "otherbot", "/images/a.gif", false},
        RobotsCase{"TheDollarEndsThePath", Groups, "otherbot", "/images/a.gif?x", true},
        RobotsCase{"OthersMayHavePublications", Groups, "otherbot", "/publications/a", true},
        RobotsCase{"AgentsAreMatchedIgnoringCase", Groups, "FooBot", "/", false},
        RobotsCase{"TheLongerAllowWins", Longest, "foobot", "/example/page/", true},
        RobotsCase{"TheLongerDisallowWins", Longest, "foobot", "/example/page/disallowed.gif",
                   false},
        RobotsCase{"GroupsOfOneAgentAreMerged1", Merged, "examplebot", "/foo", false},
        RobotsCase{"GroupsOfOneAgentAreMerged2", Merged, "ExampleBot", "/baz/x", false},
        RobotsCase{"MergedGroupsLeaveTheRest", Merged, "ExampleBot", "/qux", true},
        RobotsCase{"AnAllowOfEqualLengthWinsOverADisallow", Special, "bot", "/anything", true},
        RobotsCase{"ACommentIsNoPartOfTheRule", Special, "bot", "/", true},
        RobotsCase{"EncodedQueryMatchesAsIs", Encoded, "bot", "/foo/bar?baz=quz", false},
        RobotsCase{"ARawCharacterMatchesItsEncoding", Encoded, "bot", "/foo/bar/%E3%83%84", false},
        RobotsCase{"AnEncodingMatchesInAnyLetterCase", Encoded, "bot", "/foo/bar/%e3%83%85", false},
        RobotsCase{"AnEncodedUnreservedCharacterMatchesItself", Encoded, "bot", "/foo/bar/baz",
                   false}),
    caseName);

// The lines end in CR LF, so a CR left on a value would spoil the "$" rule. The group's name
// carries a version, yet the bare token must find it. An escaped slash must stay distinct from a
// real one: if %2F were decoded, the longer Allow would match /a/b and beat "Disallow: /a/".
constexpr const char* Own = "# a site of our own\r\n"
                            "User-agent: Spindrel/1.0\r\n"
                            "Disallow: /private\r\n"
                            "Allow: /private/open\r\n"
                            "Disallow: /*.pdf$\r\n"
                            "Disallow: /search?*q=\r\n"
                            "Allow: /a%2Fb\r\n"
                            "Disallow: /a/\r\n"
                            "\r\n"
                            "User-agent: *\r\n"
                            "Disallow: /\r\n";
// The first rule has no group to belong to and is dropped. The Sitemap line stands between two
// rules of the star group, and the /tmp row fails if that line closes the group.
constexpr const char* OnlyStar = "Disallow: /before-any-group\n"
                                 "User-agent: *\n"
                                 "Disallow: /cgi-bin/\n"
                                 "Disallow:\n"
                                 "Sitemap: http://example.com/sitemap.xml\n"
                                 "Disallow: /tmp$\n";

// The length that decides between rules is taken before runs of stars are merged: for /p.html,
// "/p***" counts 5 and beats the 4 of "/p.h", whereas "/p*" would count 3 and lose. Matching
// itself treats the run as one star. The row with many "*a" needs more a's than the four in its
// path, so it must end without a match.
INSTANTIATE_TEST_SUITE_P(
    OwnCases, RobotsCases,
    ::testing::Values(
        RobotsCase{"OwnGroupByProductToken", Own, "Spindrel", "/index.html", true},
        RobotsCase{"OwnGroupNotTheStarGroup", Own, "spindrel", "/private/x", false},
        RobotsCase{"LongerAllowInsideDisallow", Own, "Spindrel", "/private/open/a", true},
        RobotsCase{"DisallowPrefixIsNotAWord", Own, "Spindrel", "/privateer", false},
        RobotsCase{"StarAndDollar", Own, "Spindrel", "/docs/a.pdf", false},
        RobotsCase{"DollarAnchorsTheEnd", Own, "Spindrel", "/docs/a.pdf.html", true},
        RobotsCase{"StarInsideTheQuery", Own, "Spindrel", "/search?lang=en&q=cats", false},
        RobotsCase{"QueryWithoutTheKey", Own, "Spindrel", "/search?lang=en", true},
        RobotsCase{"AnEncodedSlashIsNoSlash", Own, "Spindrel", "/a/b", false},
        RobotsCase{"AnEncodedSlashMatchesOnlyItself", Own, "Spindrel", "/a%2fb", true},
        RobotsCase{"AnotherCrawlerGetsTheStarGroup", Own, "Otherbot", "/index.html", false},
        RobotsCase{"RulesBeforeAnyGroupBindNoOne", OnlyStar, "bot", "/before-any-group", true},
        RobotsCase{"AnEmptyDisallowDisallowsNothing", OnlyStar, "bot", "/x", true},
        RobotsCase{"ASitemapLineEndsNoGroup", OnlyStar, "bot", "/tmp", false},
        RobotsCase{"AnAnchoredPathLeavesLongerOnes", OnlyStar, "bot", "/tmp/x", true},
        RobotsCase{"StarGroupRule", OnlyStar, "bot", "/cgi-bin/run", false},
        RobotsCase{"NoGroupAtAllAllowsAll", "Disallow: /\n", "bot", "/", true},
        RobotsCase{"ARunOfStarsIsOneStar", "User-agent: *\nDisallow: /a****b$\n", "bot", "/axyzb",
                   false},
        RobotsCase{"APatternLongerThanThePathLeavesItAlone",
                   "User-agent: *\nDisallow: /*a*a*a*a*a*a*a*a*a*a*a\n", "bot", "/aaaa", true},
        RobotsCase{"StarsCountInTheLengthAsWritten",
                   "User-agent: *\nDisallow: /p***\nAllow: /p.h\n", "bot", "/p.html", false},
        RobotsCase{"TheRobotsFileItselfIsAllowed", "User-agent: *\nDisallow: /\n", "bot",
                   "/robots.txt", true}),
    caseName);

// These two rule sets are made without parsing any text.
TEST(RobotsRules, AnswersWithoutAFileAllowOrDisallowEverything) {
    EXPECT_TRUE(fetch::RobotsRules::AllowAll().allows("/private"));
    EXPECT_FALSE(fetch::RobotsRules::DisallowAll().allows("/"));
    EXPECT_FALSE(fetch::RobotsRules::DisallowAll().allows("/index.html?x=1"));
}

TEST(RobotsRules, OnlyTheFirst500KiBAreRead) {
    std::string robots = "User-agent: *\nDisallow: /early\n";
    // The padding is one long comment line that brings the text to 3 bytes below MaxRobotsBytes.
    // The late rule then straddles the limit, with just "Dis" inside it, which is no rule.
    robots += std::string(fetch::MaxRobotsBytes - robots.size() - 4, '#') + "\n";
    const std::string late = "Disallow: /late\n";
    const fetch::RobotsRules rules = fetch::RobotsRules::Parse(robots + late, "bot");
    // Shows that a text over the limit is cut and not thrown away whole: its early rule still
    // binds.
    EXPECT_FALSE(rules.allows("/early"));
    EXPECT_TRUE(rules.allows("/late"));
    // The same rule within the limit counts.
    EXPECT_FALSE(fetch::RobotsRules::Parse("User-agent: *\n" + late, "bot").allows("/late"));
}

TEST(RobotsRules, CrawlDelayComesFromTheMatchingGroup) {
    const char* robots = "User-agent: *\nCrawl-delay: 7\n\nUser-agent: spindrel\nCrawl-delay: "
                         "2.5\nDisallow: /x\n";
    EXPECT_EQ(fetch::RobotsRules::Parse(robots, "Spindrel").crawlDelaySeconds(), 2.5);
    EXPECT_EQ(fetch::RobotsRules::Parse(robots, "other").crawlDelaySeconds(), 7.0);
    EXPECT_EQ(
        fetch::RobotsRules::Parse("User-agent: *\nCrawl-delay: soon\n", "a").crawlDelaySeconds(),
        std::nullopt);
}

// A URL without a path still yields "/", also before a bare query. The fragment has to go before
// the path is looked for, or the slash in "#top/x" would be taken for the start of a path. An
// empty query keeps its question mark.
TEST(RobotsPath, IsThePathAndQueryWithoutTheFragment) {
    EXPECT_EQ(fetch::RobotsPathOf("http://a.org"), "/");
    EXPECT_EQ(fetch::RobotsPathOf("http://a.org:81/x/y?q=1#top"), "/x/y?q=1");
    EXPECT_EQ(fetch::RobotsPathOf("https://a.org?q"), "/?q");
    EXPECT_EQ(fetch::RobotsPathOf("http://a.org/x?#top"), "/x?");
    EXPECT_EQ(fetch::RobotsPathOf("http://a.org#top/x"), "/");
    // Scheme, user info, port and letter case are carried over unchanged; the path and query give
    // way to /robots.txt.
    EXPECT_EQ(fetch::RobotsUrlOf("https://User@A.org:8443/x/y?q"),
              "https://User@A.org:8443/robots.txt");
    EXPECT_EQ(fetch::RobotsUrlOf("http://a.org"), "http://a.org/robots.txt");
}

} // namespace
} // namespace spindrel::test
