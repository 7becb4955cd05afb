// robots.txt in whole runs over loopback hosts: what each answer for it means, a disallowed
// link visited as a failure, one fetch per host and run, redirects, Crawl-delay, and the agent.
#include "fetch/FetchLimits.h"
#include "fetch/RobotsFetch.h"
#include "tests/crawl/PolicyFixture.h"
#include "tests/support/DelayingServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace spindrel::test {
namespace {

// Turns robots.txt obedience on for crawls over loopback hosts and checks what each kind of answer
// does to the visits that follow. The policies start from this one, which sets no limit on hosts,
// so a page left unfetched points to robots.txt and not to scope. Tests register their answers on
// the servers, store the policy in the search file, run the crawl and then look at hits, rows and
// messages. Handlers that note requests run on the server's threads, so they write to their shared
// vectors under a mutex.
search::CrawlPolicy obeying() {
    search::CrawlPolicy policy;
    policy.scope = search::ScopeKind::Any;
    policy.robots = true;
    return policy;
}

// A status of 0 means that no robots.txt is registered on the server, and the robots text is then
// unused.
struct AnswerCase {
    const char* name;
    int status;
    const char* robots;
    bool pagesAllowed; // /start.html and /private/p.html
    bool privateAllowed;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }
};

class RobotsAnswers : public PolicyCrawl, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RobotsAnswers, DecideWhichPagesAreVisited) {
    const AnswerCase& c = GetParam();
    if (c.status != 0)
        home.respond("/robots.txt", c.status, "text/plain", c.robots);
    home.page("/start.html", linking({"private/p.html", "open.html"}));
    home.page("/private/p.html", "<p>amber</p>");
    home.page("/open.html", "<p>amber amber</p>");
    makeSearch(obeying());
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    EXPECT_TRUE(result.failure.isEmpty());
    EXPECT_EQ(home.hits("/robots.txt"), 1);
    EXPECT_EQ(home.hits("/start.html"), c.pagesAllowed ? 1 : 0);
    const std::vector<LinkRow> rows = readLinks(file);
    if (!c.pagesAllowed) {
        // Stamped with relevance 0, no fetch, and its own message.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].searched, NeverSearchedText);
        EXPECT_EQ(rows[0].relevance, 0);
        // An answer of 5xx is no robots.txt read: the message and the outcome name it.
        EXPECT_EQ(messages(),
                  std::vector<QString>{home.qurl("/start.html") +
                                       QStringLiteral(": the host's robots.txt could not be read "
                                                      "(status %1)")
                                           .arg(c.status)});
        ASSERT_EQ(frontEnd.outcomes.size(), 1u);
        EXPECT_FALSE(frontEnd.outcomes[0].disallowed);
        EXPECT_EQ(frontEnd.outcomes[0].failure, QStringLiteral("status %1").arg(c.status));
        EXPECT_FALSE(frontEnd.outcomes[0].fetched);
        return;
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(home.hits("/private/p.html"), c.privateAllowed ? 1 : 0);
    EXPECT_EQ(rows[1].relevance, c.privateAllowed ? 1 : 0);
    EXPECT_NE(rows[1].searched, NeverSearchedText);
    EXPECT_EQ(rows[2].relevance, 2);
    std::vector<QString> expected{home.qurl("/private/p.html") + " added",
                                  home.qurl("/open.html") + " added"};
    if (!c.privateAllowed)
        expected.push_back(home.qurl("/private/p.html") + " disallowed by robots.txt");
    EXPECT_EQ(messages(), expected);
}

// The 410 case carries rules that forbid everything, which shows that the body of such an answer
// is ignored. The 500 and 503 cases forbid everything without any rules. In RulesForUs the group
// naming spindrel replaces the one for *, or else the start page would be disallowed too.
INSTANTIATE_TEST_SUITE_P(
    Answers, RobotsAnswers,
    ::testing::Values(
        AnswerCase{"NotFoundAllowsAll", 0, "", true, true},
        AnswerCase{"GoneAllowsAll", 410, "User-agent: *\nDisallow: /\n", true, true},
        AnswerCase{"ServerErrorDisallowsAll", 500, "", false, false},
        AnswerCase{"UnavailableDisallowsAll", 503, "", false, false},
        AnswerCase{"RulesForEveryone", 200, "User-agent: *\nDisallow: /private/\n", true, false},
        AnswerCase{"RulesForUs", 200,
                   "User-agent: *\nDisallow: /\n\nUser-agent: spindrel\nDisallow: /private\n", true,
                   false},
        AnswerCase{"RulesForOthers", 200, "User-agent: otherbot\nDisallow: /\n", true, true}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(PolicyCrawl, EachHostsRobotsTxtIsFetchedOnceARunBeforeItsFirstVisit) {
    home.page("/start.html",
              linking({"a.html", away.url("/x.html"), "b.html", away.url("/y.html")}));
    for (const char* path : {"/a.html", "/b.html"})
        home.page(path, "<p>amber</p>");
    away.page("/x.html", "<p>amber</p>");
    away.respond("/robots.txt", 200, "text/plain", "User-agent: *\nDisallow: /y\n");
    // The order in which the server saw requests.
    std::vector<std::string> seen;
    std::mutex seenMutex;
    away.handle("/x.html", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(seenMutex);
        seen.push_back(request.path);
        response.set_content("<p>amber</p>", "text/html");
    });
    away.handle("/robots.txt", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(seenMutex);
        seen.push_back(request.path);
        response.set_content("User-agent: *\nDisallow: /y\n", "text/plain");
    });
    makeSearch(obeying());
    PolicyFrontEnd frontEnd;

    run(frontEnd);

    EXPECT_EQ(home.hits("/robots.txt"), 1);
    // robots.txt comes before the first page of its host, and y.html is missing because the rules
    // disallow /y.
    EXPECT_EQ(seen, (std::vector<std::string>{"/robots.txt", "/x.html"}));
    EXPECT_EQ(away.hits("/y.html"), 0);
    // The start page and its four links: y.html counts here too, since the front end is told of a
    // visit even when robots.txt then prevents the fetch.
    EXPECT_EQ(frontEnd.visited.size(), 5u);

    // A second run reads it again, once.
    execSql(file, QStringLiteral("UPDATE links SET searched = '1900-01-01 00:00:00'"));
    PolicyFrontEnd again;
    run(again);
    // Hits add up over both runs, one from each.
    EXPECT_EQ(home.hits("/robots.txt"), 2);
}

// count hosts whose robots.txt never answers, their requests counted on gauge; a starting
// link to each joins links.
std::vector<std::unique_ptr<DelayingServer>>
silentRobotsHosts(int count, const std::shared_ptr<InFlightGauge>& gauge,
                  std::vector<LinkRow>& links) {
    std::vector<std::unique_ptr<DelayingServer>> hosts;
    for (int i = 0; i < count; ++i) {
        hosts.push_back(std::make_unique<DelayingServer>(std::chrono::milliseconds(0), gauge));
        hosts.back()->silent("/robots.txt");
        links.push_back({hosts.back()->qurl("/p.html"), true, 0, NeverSearchedText});
    }
    return hosts;
}

// Each silent robots.txt ends when its time limit passes. A wave of requests, as many at once as
// transfers in all may be, shows only when all of them arrive before the limit of the first has
// passed: on a machine too busy for that, the scene is played again with twice the limit.
constexpr std::chrono::milliseconds SilentRobotsLimit{1500};
constexpr std::chrono::milliseconds LongestSilentRobotsLimit{12000};

// Whether every request of the first wave was in flight when the client gave the first up.
bool waveFitted(const InFlightGauge& gauge) {
    return gauge.atFirstAbandon() >= int(fetch::MaxTransfersInFlight);
}

// Plays scene with the time limit of a silent robots.txt, doubled until the scene says that a
// wave fitted within it (and then checks what it shows).
void untilAWaveFits(const std::function<bool(std::chrono::milliseconds limit)>& scene) {
    for (auto limit = SilentRobotsLimit; limit <= LongestSilentRobotsLimit; limit *= 2)
        if (scene(limit))
            return;
    ADD_FAILURE() << "no wave of requests was ever in flight at once";
}

TEST_F(PolicyCrawl, TheRobotsTxtOfTheHostsAheadIsFetchedWhileTheFirstIsWaitedFor) {
    // Hosts that never answer: each robots.txt takes the whole time limit, and they are waited
    // for together, not one after the other, as many at once as transfers in all may be.
    constexpr int Silent = int(fetch::MaxTransfersInFlight) + 4;
    home.page("/good.html", "<p>amber</p>");
    untilAWaveFits([&](std::chrono::milliseconds limit) {
        auto gauge = std::make_shared<InFlightGauge>();
        std::vector<LinkRow> links;
        const auto hosts = silentRobotsHosts(Silent, gauge, links);
        links.push_back({home.qurl("/good.html"), true, 0, NeverSearchedText});
        makeSearchFile(file, links, {{QStringLiteral("amber"), 5}});
        storePolicy(obeying());
        fetcher.setTimeoutOverrideForTesting(limit);
        const int goodBefore = home.hits("/good.html");
        PolicyFrontEnd frontEnd;

        run(frontEnd);

        if (!waveFitted(*gauge))
            return false;
        EXPECT_EQ(gauge->most(), int(fetch::MaxTransfersInFlight));
        for (const auto& host : hosts) {
            EXPECT_EQ(host->requests("/robots.txt"), 1);
            EXPECT_EQ(host->requests("/p.html"), 0);
        }
        // What is stored is what waiting for each in turn gave.
        const std::vector<VisitRow> records = readVisits(file);
        EXPECT_EQ(records.size(), std::size_t(Silent + 1));
        for (std::size_t i = 0; i + 1 < records.size(); ++i)
            EXPECT_EQ(records[i].outcome, QStringLiteral("timeout"));
        if (!records.empty()) {
            EXPECT_EQ(records.back().outcome, QStringLiteral("scored"));
        }
        EXPECT_EQ(home.hits("/good.html") - goodBefore, 1);
        return true;
    });
}

TEST_F(PolicyCrawl, RobotsTxtFetchedAheadAndPagesFetchedAheadShareTheLimitInAll) {
    // One host whose robots.txt is missing and whose pages never answer, then hosts whose
    // robots.txt never answers: every request, of either kind, counts on one gauge.
    constexpr int Silent = int(fetch::MaxTransfersInFlight) + 4;
    untilAWaveFits([&](std::chrono::milliseconds limit) {
        auto gauge = std::make_shared<InFlightGauge>();
        DelayingServer site(std::chrono::milliseconds(0), gauge);
        std::vector<LinkRow> links;
        for (int i = 0; i < int(fetch::MaxTransfersPerHost); ++i) {
            const std::string path = "/p" + std::to_string(i) + ".html";
            site.silent(path);
            links.push_back({site.qurl(path), true, 0, NeverSearchedText});
        }
        const auto hosts = silentRobotsHosts(Silent, gauge, links);
        makeSearchFile(file, links, {{QStringLiteral("amber"), 5}});
        storePolicy(obeying());
        fetcher.setTimeoutOverrideForTesting(limit);
        PolicyFrontEnd frontEnd;

        run(frontEnd);

        if (!waveFitted(*gauge))
            return false;
        EXPECT_EQ(gauge->most(), int(fetch::MaxTransfersInFlight));
        EXPECT_EQ(site.requests("/robots.txt"), 1);
        for (int i = 0; i < int(fetch::MaxTransfersPerHost); ++i)
            EXPECT_EQ(site.requests("/p" + std::to_string(i) + ".html"), 1) << i;
        for (const auto& host : hosts)
            EXPECT_EQ(host->requests("/robots.txt"), 1);
        EXPECT_EQ(readVisits(file).size(), links.size());
        return true;
    });
}

struct HeldBoxCase {
    const char* name;
    bool answers; // the other host's robots.txt answers within its time limit, or never
    std::vector<QString> outcomes;
    friend void PrintTo(const HeldBoxCase& c, std::ostream* out) { *out << c.name; }
};

class RobotsHeldBox : public PolicyCrawl, public ::testing::WithParamInterface<HeldBoxCase> {};

TEST_P(RobotsHeldBox, TheRobotsTxtFetchedAheadIsAskedForOnceAndJudgedOnItsOwnTime) {
    // The other host's robots.txt is asked for ahead, and the first page's link box is held up
    // for longer than its time limit; nothing moves the fetch on meanwhile. An answer that came
    // within the limit is read after the box; a host that never answers runs out of its time
    // afterwards. Either way it is asked for once.
    const HeldBoxCase& c = GetParam();
    // Wide of the longest pause counted, so that the run's own work before the box (counted in
    // full) never makes up the difference on a busy machine.
    constexpr auto Limit = fetch::RobotsLongestCountedWait + std::chrono::milliseconds(1500);
    DelayingServer other(std::chrono::milliseconds(0));
    if (c.answers)
        other.page("/robots.txt", "User-agent: *\nDisallow: /private\n", Limit / 5);
    else
        other.silent("/robots.txt");
    other.page("/p.html", "<p>amber</p>");
    home.page("/start.html", linking({"a.html"}));
    home.page("/a.html", "<p>amber</p>");
    makeSearchFile(file,
                   {{home.qurl("/start.html"), true, 0, NeverSearchedText},
                    {other.qurl("/p.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    storePolicy(obeying());
    fetcher.setTimeoutOverrideForTesting(Limit);
    bool heldBox = false;
    folder.toolkit().onMessage([&](const ui::RecordedMessage&) {
        if (std::exchange(heldBox, true))
            return;
        // Someone reads the box for longer than the time limit, past the answer or the
        // request's arrival (a scene of the test, not a wait for an event).
        const auto reached = [&] {
            return c.answers ? other.answered("/robots.txt") : other.requests("/robots.txt");
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (reached() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        EXPECT_EQ(reached(), 1);
        std::this_thread::sleep_for(Limit);
    });
    PolicyFrontEnd frontEnd;

    run(frontEnd);

    EXPECT_EQ(other.requests("/robots.txt"), 1);
    EXPECT_EQ(other.requests("/p.html"), c.answers ? 1 : 0);
    std::vector<QString> outcomes;
    for (const VisitRow& record : readVisits(file))
        outcomes.push_back(record.outcome);
    EXPECT_EQ(outcomes, c.outcomes);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RobotsHeldBox,
    ::testing::Values(HeldBoxCase{"AnswerWithinTheLimit", true, {"scored", "scored", "scored"}},
                      HeldBoxCase{"NoAnswer", false, {"scored", "timeout", "scored"}}),
    [](const ::testing::TestParamInfo<HeldBoxCase>& info) { return std::string(info.param.name); });

TEST_F(PolicyCrawl, RobotsTxtRedirectsAreFollowedUpToFive) {
    struct Case {
        int redirects;
        bool privateAllowed; // beyond five, there is taken to be no robots.txt
    };
    for (const Case c : {Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(c.redirects);
        // A new server for each case, so that redirects and hit counts do not carry over from the
        // case before.
        LoopbackServer site;
        // Builds the chain /robots.txt, /r1, /r2 and so on, with the rules at its end. With 5
        // redirects the rules stand at /r5 and are reached. With 6 they stand at /r6, one step too
        // far, so private.html is visited.
        for (int i = 0; i < c.redirects; ++i)
            site.redirect(i == 0 ? "/robots.txt" : "/r" + std::to_string(i),
                          "/r" + std::to_string(i + 1));
        site.respond("/r" + std::to_string(c.redirects), 200, "text/plain",
                     "User-agent: *\nDisallow: /private\n");
        site.page("/", linking({"private.html"}));
        site.page("/private.html", "<p>amber</p>");
        makeSearchFile(file, {{site.qurl("/"), true, 0, NeverSearchedText}},
                       {{QStringLiteral("amber"), 5}});
        storePolicy(obeying());
        PolicyFrontEnd frontEnd;
        run(frontEnd);
        EXPECT_EQ(site.hits("/private.html"), c.privateAllowed ? 1 : 0);
    }
}

TEST_F(PolicyCrawl, AnUnreachableHostIsDisallowedWithoutAPageFetch) {
    makeSearchFile(file,
                   {{QStringLiteral("http://127.0.0.1:9/a.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    storePolicy(obeying());
    PolicyFrontEnd frontEnd;
    run(frontEnd);
    EXPECT_EQ(messages(),
              std::vector<QString>{QStringLiteral("http://127.0.0.1:9/a.html: the host's "
                                                  "robots.txt could not be read (connection "
                                                  "refused)")});
}

TEST_F(PolicyCrawl, EveryRequestNamesThePolicysAgentAndRobotsTxtIsReadForIt) {
    std::vector<std::string> agents;
    std::mutex agentsMutex;
    auto noting = [&](std::string body, const char* type) {
        // body and type are copied into the handler because they are gone once noting returns; the
        // vector and its mutex are captured by reference and live until the test ends.
        return [&, body, type](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(agentsMutex);
            agents.push_back(request.path + " " + request.get_header_value("User-Agent"));
            response.set_content(body, type);
        };
    };
    home.handle(
        "/robots.txt",
        noting("User-agent: TestBot\nDisallow: /b\n\nUser-agent: *\nDisallow: /\n", "text/plain"));
    home.handle("/start.html", noting(linking({"a.html", "b.html"}), "text/html"));
    home.handle("/a.html", noting("<p>amber</p>", "text/html"));
    search::CrawlPolicy policy = obeying();
    // The header carries this text in full, while the group in robots.txt is matched by the name
    // TestBot alone.
    policy.userAgent = QStringLiteral("TestBot/2.0 (+http://example.org/bot)");
    makeSearch(policy);
    PolicyFrontEnd frontEnd;

    run(frontEnd);

    const std::string agent = policy.userAgent.toStdString();
    EXPECT_EQ(agents, (std::vector<std::string>{"/robots.txt " + agent, "/start.html " + agent,
                                                "/a.html " + agent}));
    EXPECT_EQ(home.hits("/b.html"), 0);
}

TEST_F(PolicyCrawl, ALongerCrawlDelaySpacesTheHostsRequests) {
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::mutex startsMutex;
    for (const char* path : {"/start.html", "/a.html", "/b.html"})
        home.handle(path, [&, path](const httplib::Request&, httplib::Response& response) {
            {
                // The inner block releases the lock before the response is built.
                std::lock_guard lock(startsMutex);
                starts.push_back(std::chrono::steady_clock::now());
            }
            response.set_content(std::string(path) == "/start.html" ? linking({"a.html", "b.html"})
                                                                    : std::string("<p>amber</p>"),
                                 "text/html");
        });
    home.respond("/robots.txt", 200, "text/plain", "User-agent: *\nCrawl-delay: 0.4\n");
    search::CrawlPolicy policy = obeying();
    // Shorter than the 0.4 seconds robots.txt asks for. If the policy's delay won, gaps of about
    // 100 ms would fail the check below.
    policy.delaySeconds = 0.1;
    makeSearch(policy);
    PolicyFrontEnd frontEnd;

    run(frontEnd);

    ASSERT_EQ(starts.size(), 3u);
    std::sort(starts.begin(), starts.end());
    // Allows 40 ms less than the delay of 400 ms, as arrival times at the server can vary a
    // little.
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(360));
}

} // namespace
} // namespace spindrel::test
