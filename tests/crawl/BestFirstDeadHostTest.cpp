// A best-first walk over a hub whose hosts give no pages: a host that refuses connections or
// answers every request with an error is left after a visit or two, and the budget goes to the
// hosts that answer, in a run that stops and goes on as in one.
#include "tests/crawl/PolicyFixture.h"

#include "tests/support/ClosedPort.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace spindrel::test {
namespace {

enum class DeadHostKind { Refusing, NotFound };

struct DeadHost {
    const char* name;
    DeadHostKind kind;
    bool robots; // robots.txt read: a refusing host's robots.txt cannot be
};

void PrintTo(const DeadHost& host, std::ostream* out) {
    *out << host.name;
}

class DeadHostsOfAHub : public PolicyCrawl, public ::testing::WithParamInterface<DeadHost> {};

TEST_P(DeadHostsOfAHub, AreLeftAfterAVisitOrTwoEachForTheHostsThatAnswer) {
    // Three dead hosts and the two live ones (home and away), 20 links to each on the hub; on
    // the live hosts one page in three holds the keyword, and each links to the next.
    constexpr int PerHost = 20;
    constexpr int Dead = 3;
    std::vector<std::unique_ptr<ClosedPort>> refusing;
    std::vector<std::unique_ptr<LoopbackServer>> empty;
    std::vector<QString> deadBases;
    for (int i = 0; i < Dead; ++i) {
        if (GetParam().kind == DeadHostKind::Refusing) {
            refusing.push_back(std::make_unique<ClosedPort>());
            deadBases.push_back(refusing.back()->qurl("/"));
        } else {
            empty.push_back(std::make_unique<LoopbackServer>());
            deadBases.push_back(empty.back()->qurl("/"));
        }
    }
    std::string hub = "<p>a hub</p>";
    for (const QString& base : deadBases)
        for (int page = 0; page < PerHost; ++page)
            hub += "<a href=\"" + base.toStdString() + "page-" + std::to_string(page) +
                   ".html\">x</a>";
    for (LoopbackServer* live : {&home, &away}) {
        for (int page = 0; page < PerHost; ++page) {
            const std::string name = "/page-" + std::to_string(page) + ".html";
            hub += "<a href=\"" + live->url(name) + "\">x</a>";
            live->page(name, std::string(page % 3 == 0 ? "<p>amber</p>" : "<p>plain</p>") +
                                 "<a href=\"page-" + std::to_string((page + 1) % PerHost) +
                                 ".html\">x</a>");
        }
    }
    home.page("/start.html", hub);
    search::CrawlPolicy policy = scoped(search::ScopeKind::Any);
    policy.order = search::WalkOrder::BestFirst;
    policy.robots = GetParam().robots;
    policy.limit = 30;
    makeSearch(policy);
    PolicyFrontEnd frontEnd;
    run(frontEnd);

    ASSERT_EQ(frontEnd.visited.size(), 30u);
    std::vector<int> deadVisits(Dead, 0);
    for (const QString& url : frontEnd.visited)
        for (int i = 0; i < Dead; ++i)
            if (url.startsWith(deadBases[std::size_t(i)]))
                ++deadVisits[std::size_t(i)];
    // Each dead host is tried, once or twice; the rest of the budget goes to the live ones.
    for (int i = 0; i < Dead; ++i) {
        SCOPED_TRACE("dead host " + std::to_string(i));
        EXPECT_GE(deadVisits[std::size_t(i)], 1);
        EXPECT_LE(deadVisits[std::size_t(i)], 2);
    }
    // What the failed visits taught is rebuilt from the file: runs that stop part way and go on
    // visit what one run visits.
    for (std::int32_t first : {4, 11}) {
        SCOPED_TRACE(std::to_string(first) + " pages, then the rest");
        policy.limit = first;
        makeSearch(policy);
        PolicyFrontEnd before;
        run(before);
        policy.limit = 30 - first;
        storePolicy(policy);
        PolicyFrontEnd after;
        run(after);
        std::vector<QString> visited = before.visited;
        visited.insert(visited.end(), after.visited.begin(), after.visited.end());
        EXPECT_EQ(visited, frontEnd.visited);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DeadHostsOfAHub,
                         ::testing::Values(DeadHost{"Refusing", DeadHostKind::Refusing, false},
                                           DeadHost{"RefusingItsRobotsTxt", DeadHostKind::Refusing,
                                                    true},
                                           DeadHost{"NotFound", DeadHostKind::NotFound, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
