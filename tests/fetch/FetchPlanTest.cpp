// Which fetches run: the hosts they count against, and the limits when the plan changes.
#include "fetch/FetchPlan.h"
#include "fetch/FetchLimits.h"
#include "fetch/Politeness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace spindrel::fetch {
namespace {

struct HostCase {
    const char* name;
    const char* target;
    const char* host;
};

const HostCase HostCases[] = {
    {"DefaultHttpPort", "http://example.test/a.html", "http://example.test:80"},
    {"DefaultHttpsPort", "https://example.test/", "https://example.test:443"},
    {"LetterCaseIgnored", "HTTP://Example.TEST:80/A.html", "http://example.test:80"},
    {"OtherPortIsOtherHost", "http://example.test:8080?q=1", "http://example.test:8080"},
    {"UserInfoLeftOut", "http://user:secret@example.test/", "http://example.test:80"},
    {"UserInfoUpToTheLastAt", "http://a@b@Example.test:81/", "http://example.test:81"},
    {"EmptyPortIsTheDefault", "http://example.test:/x", "http://example.test:80"},
    {"Ipv6WithPort", "http://[::1]:8080/x", "http://[::1]:8080"},
    {"Ipv6WithoutPort", "http://[::1]/x", "http://[::1]:80"},
    {"FragmentEndsTheHost", "http://example.test#top", "http://example.test:80"},
    // An internationalised name counts as the ASCII name the request goes to, however written.
    {"EscapedUnicodeName", "http://b%C3%BCcher.test/a", "http://xn--bcher-kva.test:80"},
    {"EscapedCapitalUnicodeName", "http://B%C3%9CCHER.Test:81/", "http://xn--bcher-kva.test:81"},
    {"UnicodeNameAsUtf8", "http://b\u00fccher.test/", "http://xn--bcher-kva.test:80"},
    // Where the URL rules find no host name, the host is as written.
    {"NoNameLeftAsWritten", "http://a%20B.test/", "http://a%20b.test:80"},
};

void PrintTo(const HostCase& host, std::ostream* out) {
    *out << host.name;
}

class HostOfTargetTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostOfTargetTest, NamesTheSchemeHostAndPort) {
    EXPECT_EQ(HostOfTarget(GetParam().target), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(Targets, HostOfTargetTest, ::testing::ValuesIn(HostCases),
                         [](const auto& info) { return std::string(info.param.name); });

FetchRequest request(const std::string& url) {
    return MakeFetchRequest(QString::fromStdString(url), 30000);
}

std::vector<QString> onOneHost(int count) {
    std::vector<QString> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back(QString::fromStdString("http://one.test/p" + std::to_string(i) + ".html"));
    return urls;
}

// count links, each on a host of its own.
std::vector<QString> onOwnHosts(int count) {
    std::vector<QString> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back(QString::fromStdString("http://h" + std::to_string(i) + ".test/"));
    return urls;
}

FetchPlan::Changes replace(FetchPlan& plan, const std::vector<QString>& urls) {
    return plan.replace(urls, 30000,
                        [](const QString& url) { return MakeFetchRequest(url, 30000); });
}

TEST(FetchPlanTest, StartsThePlanInOrderWithinTheLimitOfItsHostAndTheNextWhenAPageIsTaken) {
    FetchPlan plan;
    const FetchPlan::Changes first = replace(plan, onOneHost(10));
    ASSERT_EQ(first.starts.size(), MaxTransfersPerHost);
    for (std::size_t i = 0; i < first.starts.size(); ++i)
        EXPECT_EQ(first.starts[i].second.url.toStdString(),
                  "http://one.test/p" + std::to_string(i) + ".html");
    EXPECT_TRUE(first.abandons.empty());

    // The visit of the first takes its page: the seventh starts in its place.
    std::uint64_t pinned = 0;
    EXPECT_TRUE(plan.pin(request("http://one.test/p0.html"), pinned).starts.empty());
    EXPECT_EQ(pinned, first.starts[0].first);
    const FetchPlan::Changes next = plan.taken();
    ASSERT_EQ(next.starts.size(), 1u);
    EXPECT_EQ(next.starts[0].second.url, QStringLiteral("http://one.test/p6.html"));

    // Once the list moves on, fetches already made that are no longer in it carry on in their
    // places (their links are still unvisited); nothing is abandoned, nothing new squeezes in.
    std::vector<QString> later = onOneHost(10);
    later.erase(later.begin(), later.begin() + 3);
    const FetchPlan::Changes moved = replace(plan, later);
    EXPECT_TRUE(moved.abandons.empty());
    EXPECT_TRUE(moved.starts.empty());
    // When the list names p1 again, its visit takes the transfer made before.
    std::uint64_t again = 0;
    EXPECT_TRUE(plan.pin(request("http://one.test/p1.html"), again).starts.empty());
    EXPECT_EQ(again, first.starts[1].first);
}

TEST(FetchPlanTest, AFetchAVisitWaitsForTakesTheNextPlaceAtItsHostAndNoTransferGivesWay) {
    FetchPlan plan;
    const FetchPlan::Changes first = replace(plan, onOneHost(8));
    ASSERT_EQ(first.starts.size(), MaxTransfersPerHost);
    std::uint64_t pinned = 0;
    const FetchPlan::Changes changes = plan.pin(request("http://one.test/other.html"), pinned);
    EXPECT_TRUE(changes.starts.empty());
    EXPECT_TRUE(changes.abandons.empty());
    EXPECT_TRUE(plan.waitsForAPlace());
    // The first transfer there to end gives its host's place to the visit's, not to p6.
    const FetchPlan::Changes freed = plan.ended({EndedFetch{first.starts.back().first, false}});
    ASSERT_EQ(freed.starts.size(), 1u);
    EXPECT_EQ(freed.starts[0].first, pinned);
    EXPECT_TRUE(freed.abandons.empty());

    // Another host is not held back by the full one, but all hosts share the limit in all.
    std::vector<QString> many = onOneHost(8);
    for (int i = 0; i < 30; ++i)
        many.push_back(QString::fromStdString("http://h" + std::to_string(i % 5) + ".test/" +
                                              std::to_string(i) + ".html"));
    const FetchPlan::Changes more = replace(plan, many);
    // The pinned fetch and p0..p4 fill the first host, p5's page holds its place in all; the
    // others fill what is left in all.
    EXPECT_TRUE(more.abandons.empty());
    EXPECT_EQ(more.starts.size(), MaxTransfersInFlight - 1 - MaxTransfersPerHost);
    for (const auto& [id, started] : more.starts)
        EXPECT_FALSE(started.url.contains(QStringLiteral("one.test"))) << id;
}

TEST(FetchPlanTest, APinnedFetchStartedAgainKeepsItsPlaceAndEveryOtherFetchRuns) {
    FetchPlan plan;
    const FetchPlan::Changes first = replace(plan, onOneHost(8));
    ASSERT_EQ(first.starts.size(), MaxTransfersPerHost);
    std::uint64_t pinned = 0;
    plan.pin(request("http://one.test/p0.html"), pinned);
    const std::uint64_t before = pinned;

    // The host is full; the fetch starts again in its own place, and nothing else gives way.
    const FetchPlan::Changes again = plan.restart(pinned);
    EXPECT_NE(pinned, before);
    ASSERT_EQ(again.starts.size(), 1u);
    EXPECT_EQ(again.starts[0].first, pinned);
    EXPECT_EQ(again.starts[0].second.url, QStringLiteral("http://one.test/p0.html"));
    EXPECT_TRUE(again.abandons.empty());

    // Its page taken, its place goes to the next, as for a fetch that ran once.
    const FetchPlan::Changes next = plan.taken();
    ASSERT_EQ(next.starts.size(), 1u);
    EXPECT_EQ(next.starts[0].second.url, QStringLiteral("http://one.test/p6.html"));
}

TEST(FetchPlanTest, AVisitOfALinkNotFetchedAheadHasAPlaceOfItsOwnAndKeepsItsTransfer) {
    // Fifteen links on hosts of their own fill every place ahead.
    FetchPlan plan;
    const FetchPlan::Changes first = replace(plan, onOwnHosts(20));
    ASSERT_EQ(first.starts.size(), MaxTransfersInFlight - 1);

    // The visit of another link costs none of them.
    std::uint64_t pinned = 0;
    const FetchPlan::Changes visit = plan.pin(request("http://elsewhere.test/"), pinned);
    ASSERT_EQ(visit.starts.size(), 1u);
    EXPECT_EQ(visit.starts[0].first, pinned);
    EXPECT_TRUE(visit.abandons.empty());

    // Its connection refused, the visit's transfer is still its own to take.
    const FetchPlan::Changes refused = plan.ended({EndedFetch{pinned, true}});
    EXPECT_TRUE(refused.abandons.empty());
    EXPECT_TRUE(refused.starts.empty());
}

// What may follow a fetch pinned ahead of its visit, while fifteen links on hosts of their own
// fill every place ahead.
struct AfterPinAheadCase {
    const char* name;
    // ahead: the fifteen fetches made ahead.
    FetchPlan::Changes (*then)(FetchPlan& plan, const std::vector<std::uint64_t>& ahead);
    bool letGo;        // the fetch pinned ahead is abandoned
    bool anotherStart; // one other transfer starts: another visit's own
};

const QString NextVisit = QStringLiteral("http://next.test/raised.html");

const AfterPinAheadCase AfterPinAheadCases[] = {
    {"ItsVisitTakesIt",
     [](FetchPlan& plan, const std::vector<std::uint64_t>&) {
         std::uint64_t pinned = 0;
         return plan.pin(MakeFetchRequest(NextVisit, 30000), pinned);
     },
     false, false},
    {"TheListNamesItAgain",
     [](FetchPlan& plan, const std::vector<std::uint64_t>& ahead) {
         // The list is the link alone, and the pages of the others arrive: they are set aside
         // and free every place.
         FetchPlan::Changes changes = replace(plan, {NextVisit});
         std::vector<EndedFetch> arrived;
         for (const std::uint64_t id : ahead)
             arrived.push_back(EndedFetch{id, false});
         FetchPlan::Changes freed = plan.ended(arrived);
         changes.starts.insert(changes.starts.end(), freed.starts.begin(), freed.starts.end());
         changes.abandons.insert(changes.abandons.end(), freed.abandons.begin(),
                                 freed.abandons.end());
         return changes;
     },
     false, false},
    {"TheFetchesAheadAreAbandoned",
     [](FetchPlan& plan, const std::vector<std::uint64_t>&) { return plan.clear(); }, true, false},
    {"AnotherLinkIsVisited",
     [](FetchPlan& plan, const std::vector<std::uint64_t>&) {
         std::uint64_t pinned = 0;
         return plan.pin(request("http://elsewhere.test/"), pinned);
     },
     true, true},
};

void PrintTo(const AfterPinAheadCase& after, std::ostream* out) {
    *out << after.name;
}

class FetchPinnedAhead : public ::testing::TestWithParam<AfterPinAheadCase> {};

TEST_P(FetchPinnedAhead, StartsAtOnceInTheVisitsOwnPlaceAndIsAskedForOnce) {
    FetchPlan plan;
    const FetchPlan::Changes first = replace(plan, onOwnHosts(20));
    ASSERT_EQ(first.starts.size(), MaxTransfersInFlight - 1);
    std::vector<std::uint64_t> madeAhead;
    for (const auto& [made, started] : first.starts)
        madeAhead.push_back(made);

    const FetchPlan::Changes ahead = plan.pinAhead(MakeFetchRequest(NextVisit, 30000));
    ASSERT_EQ(ahead.starts.size(), 1u);
    EXPECT_EQ(ahead.starts[0].second.url, NextVisit);
    EXPECT_TRUE(ahead.abandons.empty());
    const std::uint64_t id = ahead.starts[0].first;

    const FetchPlan::Changes then = GetParam().then(plan, madeAhead);
    EXPECT_EQ(std::count(then.abandons.begin(), then.abandons.end(), id), GetParam().letGo ? 1 : 0);
    ASSERT_EQ(then.starts.size(), GetParam().anotherStart ? 1u : 0u);
    for (const auto& [started, made] : then.starts)
        EXPECT_NE(made.url, NextVisit);
}

INSTANTIATE_TEST_SUITE_P(Next, FetchPinnedAhead, ::testing::ValuesIn(AfterPinAheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FetchPlanTest, PagesForLinksThatLeftTheListAreSetAsideAndTheListTakesTheirPlaces) {
    // Fifteen links on hosts of their own fill every place ahead, and their pages arrive.
    const auto spread = [](const std::string& name) {
        std::vector<QString> urls;
        for (std::size_t i = 0; i < MaxTransfersInFlight - 1; ++i)
            urls.push_back(
                QString::fromStdString("http://h" + std::to_string(i) + ".test/" + name));
        return urls;
    };
    FetchPlan plan;
    const FetchPlan::Changes first = replace(plan, spread("first.html"));
    ASSERT_EQ(first.starts.size(), MaxTransfersInFlight - 1);
    std::vector<EndedFetch> arrived;
    for (const auto& [id, started] : first.starts)
        arrived.push_back(EndedFetch{id, false});
    EXPECT_TRUE(plan.ended(arrived).starts.empty());

    // The order changes: the new links are fetched, and no page is let go.
    const FetchPlan::Changes moved = replace(plan, spread("second.html"));
    EXPECT_EQ(moved.starts.size(), MaxTransfersInFlight - 1);
    EXPECT_TRUE(moved.abandons.empty());
    // The visit of a link that fell back takes the page fetched for it.
    std::uint64_t pinned = 0;
    EXPECT_TRUE(plan.pin(request("http://h3.test/first.html"), pinned).starts.empty());
    EXPECT_EQ(pinned, first.starts[3].first);
}

TEST(FetchPlanTest, PagesSetAsideTakeNoPlaceUpToTheirBoundAndOnePlaceEachBeyond) {
    // At every round fifteen new links fill the places ahead and their pages arrive; the
    // pages of the rounds before are set aside. A walk best-first moves on like this for
    // many visits, and its next links must still be fetched.
    constexpr std::size_t Places = MaxTransfersInFlight - 1;
    FetchPlan plan;
    std::size_t setAside = 0;
    // Until the pages set aside beyond the bound take every place (a round cap for a plan
    // that stops fetching early).
    for (int round = 0; setAside < MostPagesSetAside + Places && round < 100; ++round) {
        std::vector<QString> urls;
        for (std::size_t i = 0; i < Places; ++i)
            urls.push_back(QString::fromStdString("http://h" + std::to_string(i) + ".test/r" +
                                                  std::to_string(round) + ".html"));
        const FetchPlan::Changes changes = replace(plan, urls);
        const std::size_t beyond = setAside > MostPagesSetAside ? setAside - MostPagesSetAside : 0;
        EXPECT_EQ(changes.starts.size(), Places - std::min(beyond, Places))
            << "round " << round << ", " << setAside << " pages set aside";
        // Four rounds of pages set aside leave the fifth list every place.
        if (round <= 4) {
            EXPECT_EQ(changes.starts.size(), Places) << "round " << round;
        }
        EXPECT_TRUE(changes.abandons.empty());
        std::vector<EndedFetch> arrived;
        for (const auto& [id, started] : changes.starts)
            arrived.push_back(EndedFetch{id, false});
        plan.ended(arrived);
        setAside += changes.starts.size();
    }
}

} // namespace
} // namespace spindrel::fetch
