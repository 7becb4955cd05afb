// What a best-first walk learns from its visits, on fixtures small enough to follow by hand:
// the places of a URL, the running threshold and what a page's relevance passes to its links,
// the worth credited along the finders, the prior drawn down a group's places, the host's and
// the group's bonus, the lift, the order of the groups, and the bound on the groups kept.
#include "search/WalkLearning.h"
#include "search/UrlChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

using search::WalkLearning;

struct ChainCase {
    const char* name;
    const char* url;
    std::size_t depth;
    std::vector<std::string> places;
};

void PrintTo(const ChainCase& c, std::ostream* out) {
    *out << c.name;
}

class UrlChainOf : public ::testing::TestWithParam<ChainCase> {};

TEST_P(UrlChainOf, GivesTheHostTheFoldersAndTheLastSegmentsPrefixes) {
    const ChainCase& c = GetParam();
    std::vector<std::string> places;
    for (const QString& place : search::UrlChain(QString::fromUtf8(c.url), c.depth))
        places.push_back(place.toStdString());
    EXPECT_EQ(places, c.places);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlChainOf,
    ::testing::Values(
        ChainCase{"FolderThenPrefix",
                  "http://h/library/asyncio-task.html",
                  3,
                  {"h", "h/library/", "h/library/asyncio"}},
        ChainCase{"PrefixAtTheRoot", "http://h/sql-createindex.html", 3, {"h", "h/sql"}},
        ChainCase{"EveryPrefixBeforeASeparator",
                  "http://h/a/b-c.d_e.html",
                  5,
                  {"h", "h/a/", "h/a/b", "h/a/b-c", "h/a/b-c.d"}},
        ChainCase{"OnlyTheFirstPlacesAreKept",
                  "http://h:8080/A/B/c-d.html?q=1#f",
                  3,
                  {"h:8080", "h:8080/A/", "h:8080/A/B/"}},
        ChainCase{"QueryAndFragmentAreNoPart", "http://h/x-y?a-b#c-d", 3, {"h", "h/x"}},
        ChainCase{"HostLowerCasedLastSegmentToo",
                  "http://WWW.H.org/Doc/Foo_Bar.HTML",
                  3,
                  {"www.h.org", "www.h.org/Doc/", "www.h.org/Doc/foo"}},
        ChainCase{"NoSeparatorNoPrefix", "http://h/index.html", 3, {"h"}},
        ChainCase{"FolderWithoutPage", "http://h/c3ref/", 3, {"h", "h/c3ref/"}},
        ChainCase{"HostAlone", "http://h", 3, {"h"}}, ChainCase{"RootAlone", "http://h/", 3, {"h"}},
        ChainCase{"DepthZero", "http://h/a-b", 0, {}}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST(RunningThreshold, IsTheTenthHighestOfTheRelevancesAboveZeroSeen) {
    WalkLearning learning;
    // Before any page above 0: 1, and no page counts as relevant.
    EXPECT_EQ(learning.threshold(), 1);
    EXPECT_EQ(learning.pageWeight(1), 0);
    learning.learn(1, u"http://h/a", 0, 0);
    EXPECT_EQ(learning.threshold(), 1);
    EXPECT_EQ(learning.pageWeight(5), 0);
    // relevance seen, and the threshold after it: one of up to ten is the highest, the
    // second of eleven to twenty the second highest.
    const std::vector<std::pair<std::int32_t, std::int32_t>> steps = {
        {3, 3}, {7, 7}, {5, 7}, {1, 7}, {2, 7}, {4, 7}, {6, 7},
        {2, 7}, {3, 7}, {1, 7}, {0, 7}, {1, 6}, {9, 7}, {8, 8}};
    std::int64_t place = 2;
    for (const auto& [relevance, threshold] : steps) {
        learning.learn(place++, u"http://h/a", 0, relevance);
        EXPECT_EQ(learning.threshold(), threshold) << "after " << relevance;
    }
}

// What a visited page's relevance passes to its links, with a threshold of 8: all of it from
// the threshold up, r * r / 8 (rounded down) below it.
struct WeightCase {
    const char* name;
    std::int32_t relevance;
    std::int32_t weight;
};

void PrintTo(const WeightCase& c, std::ostream* out) {
    *out << c.name;
}

class PageWeightOf : public ::testing::TestWithParam<WeightCase> {};

TEST_P(PageWeightOf, IsAllOfARelevantPagesRelevanceAndLessTheFurtherBelowTheThreshold) {
    WalkLearning learning;
    EXPECT_EQ(learning.pageWeight(GetParam().relevance), 0) << "before any page above 0";
    learning.learn(1, u"http://h/a", 0, 8);
    ASSERT_EQ(learning.threshold(), 8);
    EXPECT_EQ(learning.pageWeight(GetParam().relevance), GetParam().weight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageWeightOf,
    ::testing::Values(WeightCase{"Above", 9, 9}, WeightCase{"AtIt", 8, 8},
                      WeightCase{"JustBelow", 7, 6}, WeightCase{"HalfOfIt", 4, 2},
                      WeightCase{"FarBelow", 2, 0}, WeightCase{"Nothing", 0, 0},
                      WeightCase{"Negative", -3, 0}),
    [](const ::testing::TestParamInfo<WeightCase>& info) { return std::string(info.param.name); });

// Four visits on host h, each found on the one before it but the last, whose finder is the
// second:
//   1 http://h/index.html      r 4: tau 4, worth 4                      W 4
//   2 http://h/sql-a.html      r 2: tau 4, worth 2*2/4 = 1, and 0.5 to 1  W 5.5
//   3 http://h/lib/x-y.html    r 0 (failed): worth 0                     W 5.5
//   4 http://h/sql-b.html      r 8: tau 8, worth 8, 4 to 2, 2 to 1       W 19.5
// Counters after them: V 4; h v 4 w 19.5; h/sql v 2 w 9 + 4 = 13; h/lib/ and h/lib/x v 1 w 0.
class Learnt : public ::testing::Test {
protected:
    void visit(int upTo) {
        const struct {
            const char16_t* url;
            std::int64_t finder;
            std::int32_t relevance;
        } visits[] = {{u"http://h/index.html", 0, 4},
                      {u"http://h/sql-a.html", 1, 2},
                      {u"http://h/lib/x-y.html", 2, 0},
                      {u"http://h/sql-b.html", 2, 8}};
        for (int i = 0; i < upTo; ++i)
            learning.learn(i + 1, visits[i].url, visits[i].finder, visits[i].relevance);
    }

    WalkLearning learning;
};

TEST_F(Learnt, ThePriorIsDrawnDownTheGroupsPlacesAndTheBonusFallsWithTheHostsVisits) {
    visit(3);
    const WalkLearning::GroupId sql = learning.groupOf(u"http://h/sql-c.html");
    const WalkLearning::GroupId lib = learning.groupOf(u"http://h/lib/x-z.html");
    const WalkLearning::GroupId other = learning.groupOf(u"http://g/a.html");
    // W/V = 5.5/3; h: (5.5 + 2 W/V) / 5 = 11/6; h/sql: (1 + 2 * 11/6) / 3 = 14/9.
    EXPECT_NEAR(learning.prior(sql), 14.0 / 9.0, 1e-9);
    // h/lib/: (0 + 2 * 11/6) / 3 = 11/9; h/lib/x: (0 + 2 * 11/9) / 3 = 22/27.
    EXPECT_NEAR(learning.prior(lib), 22.0 / 27.0, 1e-9);
    // A host never visited: W/V, and the whole bonus, tau / sqrt(1 + 0).
    EXPECT_NEAR(learning.prior(other), 11.0 / 6.0, 1e-9);
    EXPECT_NEAR(learning.bonus(other), 4.0, 1e-9);
    // h was visited three times: 4 / sqrt(4).
    EXPECT_NEAR(learning.bonus(sql), 2.0, 1e-9);
    EXPECT_EQ(learning.lift(sql), 356);   // 100 * (1.5556 + 2)
    EXPECT_EQ(learning.lift(lib), 281);   // 100 * (0.8148 + 2)
    EXPECT_EQ(learning.lift(other), 583); // 100 * (1.8333 + 4)
}

TEST_F(Learnt, AVisitsWorthIsPassedBackAlongItsFinders) {
    visit(4);
    const WalkLearning::GroupId sql = learning.groupOf(u"http://h/sql-c.html");
    const WalkLearning::GroupId lib = learning.groupOf(u"http://h/lib/x-z.html");
    const WalkLearning::GroupId other = learning.groupOf(u"http://g/a.html");
    // W/V = 19.5/4 = 4.875, which h holds too; h/sql: (13 + 2 * 4.875) / 4.
    EXPECT_NEAR(learning.prior(other), 4.875, 1e-9);
    EXPECT_NEAR(learning.prior(sql), 5.6875, 1e-9);
    EXPECT_NEAR(learning.prior(lib), 2.0 * 2.0 * 4.875 / 9.0, 1e-9);
    EXPECT_EQ(learning.lift(sql), 927);    // 100 * (5.6875 + 8 / sqrt(5))
    EXPECT_EQ(learning.lift(lib), 574);    // 100 * (2.1667 + 8 / sqrt(5))
    EXPECT_EQ(learning.lift(other), 1288); // 100 * (4.875 + 8)
}

// The bonus of a group that holds unvisited links, beside its host's: after one visit of
// http://h/index.html of relevance 4 (threshold 4, h visited once), the host's part is
// 4 / sqrt(2) and the group's 4 * 0.25 * min(1, links / 16) / sqrt(1 + the group's visits),
// both shared by the part of the host's visits that fetched a page.
struct GroupBonusCase {
    const char* name;
    const char16_t* url;        // a link of the group
    std::int64_t links;         // its unvisited links
    const char16_t* visitedUrl; // a page visited second (relevance 0), or none
    double host;                // the host's part
    double own;                 // the group's part
    bool visitFailed = false;   // the second visit fetched no page
};

void PrintTo(const GroupBonusCase& c, std::ostream* out) {
    *out << c.name;
}

class GroupBonusOf : public ::testing::TestWithParam<GroupBonusCase> {};

TEST_P(GroupBonusOf, GrowsWithTheGroupsUnvisitedLinksAndFallsWithItsVisits) {
    const GroupBonusCase& c = GetParam();
    WalkLearning learning;
    learning.learn(1, u"http://h/index.html", 0, 4);
    if (c.visitedUrl != nullptr)
        learning.learn(2, c.visitedUrl, 1, c.visitFailed ? WalkLearning::FailedVisit : 0);
    const WalkLearning::GroupId group = learning.groupOf(c.url);
    // Its best link stands until read anew, so the group is kept while its count falls.
    learning.offer(group, 0, 3);
    learning.countLinks(group, c.links);
    EXPECT_NEAR(learning.bonus(group), c.host + c.own, 1e-9);
    EXPECT_EQ(learning.lift(group),
              std::int32_t(std::lround(100.0 * (learning.prior(group) + c.host + c.own))));
    // Its links visited, only the host's part is left, and the lift follows.
    learning.countLinks(group, -c.links);
    EXPECT_NEAR(learning.bonus(group), c.host, 1e-9);
    EXPECT_EQ(learning.lift(group),
              std::int32_t(std::lround(100.0 * (learning.prior(group) + c.host))));
}

const double VisitedOnce = 4.0 / std::sqrt(2.0);
const double VisitedTwice = 4.0 / std::sqrt(3.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupBonusOf,
    ::testing::Values(
        GroupBonusCase{"NoLinks", u"http://h/sql-a.html", 0, nullptr, VisitedOnce, 0.0},
        GroupBonusCase{"AQuarterFull", u"http://h/sql-a.html", 4, nullptr, VisitedOnce,
                       4.0 * 0.25 * 0.25},
        GroupBonusCase{"Full", u"http://h/sql-a.html", 16, nullptr, VisitedOnce, 4.0 * 0.25},
        GroupBonusCase{"MoreThanFull", u"http://h/sql-a.html", 40, nullptr, VisitedOnce,
                       4.0 * 0.25},
        GroupBonusCase{"GroupVisitedOnce", u"http://h/sql-a.html", 16, u"http://h/sql-b.html",
                       VisitedTwice, 4.0 * 0.25 / std::sqrt(2.0)},
        // A visit elsewhere on the host lowers the host's part alone.
        GroupBonusCase{"HostVisitedElsewhere", u"http://h/sql-a.html", 16, u"http://h/lib/x.html",
                       VisitedTwice, 4.0 * 0.25},
        GroupBonusCase{"NewHost", u"http://g/a.html", 8, nullptr, 4.0, 4.0 * 0.25 * 0.5},
        // One of the host's two visits fetched nothing: both parts are shared by the part of
        // its visits, one more counted as fetched, that fetched a page (2 of 3).
        GroupBonusCase{"HostVisitFailed", u"http://h/sql-a.html", 16, u"http://h/lib/x.html",
                       VisitedTwice * 2.0 / 3.0, 4.0 * 0.25 * 2.0 / 3.0, true},
        GroupBonusCase{"GroupVisitFailed", u"http://h/sql-a.html", 16, u"http://h/sql-b.html",
                       VisitedTwice * 2.0 / 3.0, 4.0 * 0.25 / std::sqrt(2.0) * 2.0 / 3.0, true}),
    [](const ::testing::TestParamInfo<GroupBonusCase>& info) {
        return std::string(info.param.name);
    });

TEST(PassedBack, ReachesSixPagesBackAtMost) {
    // Eight pages on hosts of their own, each found on the one before; only the last has a
    // relevance: 8, all of it its worth, and half as much to each page before, six of them.
    WalkLearning learning;
    for (int page = 1; page <= 8; ++page)
        learning.learn(page, QStringLiteral("http://h%1/").arg(page), page - 1, page == 8 ? 8 : 0);
    const double worth = 8.0 * (1 + 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125 + 0.015625);
    EXPECT_NEAR(learning.prior(learning.groupOf(u"http://new/")), worth / 8.0, 1e-9);
}

TEST(GroupOrder, TheGroupOfTheHighestLiftAndStaticPromiseLeadsAndEqualOnesGoByPlace) {
    WalkLearning learning;
    learning.learn(1, u"http://h/index.html", 0, 4);
    const WalkLearning::GroupId h = learning.groupOf(u"http://h/a.html");
    const WalkLearning::GroupId g = learning.groupOf(u"http://g/a.html");
    const WalkLearning::GroupId f = learning.groupOf(u"http://f/a.html");
    // Lifts: h 100 * (4 + 4 / sqrt(2)) = 683; g and f 100 * (4 + 4) = 800.
    ASSERT_EQ(learning.lift(h), 683);
    ASSERT_EQ(learning.lift(g), 800);
    learning.offer(h, 200, 5);
    learning.offer(h, 100, 2); // lower: not h's best
    learning.offer(g, 83, 9);
    learning.offer(f, 83, 7);
    learning.offer(f, 83, 8); // equal, found later: not f's best
    using Lead = WalkLearning::Lead;
    const auto order = [&] {
        std::vector<std::pair<WalkLearning::GroupId, std::int64_t>> leads;
        for (const Lead& lead : learning.leading(10))
            leads.emplace_back(lead.group, lead.place);
        return leads;
    };
    // h 883 at 5, f 883 at 7, g 883 at 9.
    using Row = std::vector<std::pair<WalkLearning::GroupId, std::int64_t>>;
    EXPECT_EQ(order(), (Row{{h, 5}, {f, 7}, {g, 9}}));
    ASSERT_EQ(learning.leading(1).size(), 1u);
    EXPECT_EQ(learning.leading(1).front().key, 883);
    // h's best is visited and its next one read: 100 at 2.
    learning.setBest(h, WalkLearning::Link{100, 2});
    EXPECT_EQ(order(), (Row{{f, 7}, {g, 9}, {h, 2}}));
    // A group without an unvisited link leads no more.
    learning.setBest(f, std::nullopt);
    EXPECT_EQ(order(), (Row{{g, 9}, {h, 2}}));
}

TEST(GroupBound, ANewPlaceBeyondTheLastGroupJoinsTheDeepestGroupAbove) {
    WalkLearning learning;
    const WalkLearning::GroupId host = learning.groupOf(u"http://h/");
    const WalkLearning::GroupId first = learning.groupOf(u"http://h/f1/");
    for (std::size_t i = 2; learning.groupCount() < WalkLearning::MostGroups; ++i)
        learning.groupOf(QStringLiteral("http://h/f%1/").arg(i));
    EXPECT_EQ(learning.groupOf(u"http://h/f1/"), first);
    EXPECT_EQ(learning.groupOf(u"http://h/f1/x-y.html"), first);
    EXPECT_EQ(learning.groupOf(u"http://h/new/page.html"), host);
    const WalkLearning::GroupId stranger = learning.groupOf(u"http://elsewhere/");
    EXPECT_EQ(stranger, WalkLearning::OverflowGroup);
    EXPECT_EQ(learning.groupOf(u"http://yet-another/"), WalkLearning::OverflowGroup);
    EXPECT_EQ(learning.groupCount(), WalkLearning::MostGroups + 1);
}

// A group whose links are all visited leaves its place among the groups kept, as a run that
// starts anew keeps only the groups its unvisited links name, and what was learnt there stays.
struct EmptiedGroupCase {
    const char* name;
    int links;   // unvisited links of the group, before
    int visited; // of them visited
    bool freed;  // a new place beyond the last group then has a group of its own
};

void PrintTo(const EmptiedGroupCase& c, std::ostream* out) {
    *out << c.name;
}

class EmptiedGroup : public ::testing::TestWithParam<EmptiedGroupCase> {};

TEST_P(EmptiedGroup, LeavesItsPlaceToANewGroupAndKeepsWhatWasLearntThere) {
    const EmptiedGroupCase& c = GetParam();
    WalkLearning learning;
    const WalkLearning::GroupId host = learning.groupOf(u"http://h/");
    learning.countLinks(host, 1);
    learning.offer(host, 0, 1);
    std::int64_t place = 1;
    const auto fill = [&](const QString& url, int links) {
        const WalkLearning::GroupId group = learning.groupOf(url);
        learning.countLinks(group, links);
        for (int i = 0; i < links; ++i)
            learning.offer(group, 0, ++place);
        return group;
    };
    const WalkLearning::GroupId first = fill(QStringLiteral("http://h/f1/"), c.links);
    for (std::size_t i = 2; learning.groupCount() < WalkLearning::MostGroups; ++i)
        fill(QStringLiteral("http://h/f%1/").arg(i), 1);
    // The group's links are visited as a walk visits them: the link leaves, then the group's
    // next best is read, none when it has no more; the visit is learnt from.
    for (int i = 0; i < c.visited; ++i) {
        learning.countLinks(first, -1);
        const bool more = c.links - i - 1 > 0;
        learning.setBest(first, more ? std::optional<WalkLearning::Link>(WalkLearning::Link{0, 9})
                                     : std::nullopt);
        learning.learn(2 + i, u"http://h/f1/", 1, 8);
    }
    const double learnt = learning.prior(first);
    const WalkLearning::GroupId fresh = learning.groupOf(u"http://h/new/");
    EXPECT_EQ(fresh != host, c.freed);
    EXPECT_LE(learning.groupCount(), WalkLearning::MostGroups);
    // A link found later in the emptied place makes its group again, with what was learnt.
    if (c.freed) {
        EXPECT_EQ(learning.groupOf(u"http://h/f1/"), host);
        learning.countLinks(fresh, -1);
        learning.setBest(fresh, std::nullopt);
        const WalkLearning::GroupId again = learning.groupOf(u"http://h/f1/");
        EXPECT_EQ(again, first);
        EXPECT_DOUBLE_EQ(learning.prior(again), learnt);
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, EmptiedGroup,
                         ::testing::Values(EmptiedGroupCase{"its_only_link_visited", 1, 1, true},
                                           EmptiedGroupCase{"both_its_links_visited", 2, 2, true},
                                           EmptiedGroupCase{"one_of_its_two_links_visited", 2, 1,
                                                            false}),
                         [](const ::testing::TestParamInfo<EmptiedGroupCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace spindrel::test
