// A host whose robots.txt cannot be read is kept out for the run, and its links fail by the
// cause, as a fetch failure does: stored with that outcome and a message that names it, counted
// under it, and put back by a retry for it. A missing robots.txt lets everything in. Against
// real loopback hosts; the one that never answers with a short time limit.
#include "search/VisitReasons.h"
#include "tests/crawl/PolicyFixture.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/DelayingServer.h"

#include <chrono>
#include <memory>
#include <ostream>

namespace spindrel::test {
namespace {

using namespace std::chrono_literals;

enum class Host { Refused, UnknownName, NeverAnswers, ServerError, NoRobotsTxt };

struct UnreadableCase {
    const char* name;
    Host host;
    QString outcome; // stored
    int status;
    QString cause; // in the message, after "could not be read"; empty: read
    QString label; // what the summary counts it under; empty: not failed
    friend void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }
};

class RobotsUnreadable : public PolicyCrawl, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    ClosedPort closed;
    std::unique_ptr<DelayingServer> silent;

    // The start page of a host that behaves as the case says.
    QString startOf(Host host) {
        switch (host) {
        case Host::Refused:
            return closed.qurl("/start.html");
        case Host::UnknownName:
            return QStringLiteral("http://robots-test.invalid/start.html");
        case Host::NeverAnswers:
            silent = std::make_unique<DelayingServer>(0ms);
            silent->silent("/robots.txt");
            silent->page("/start.html", "<p>amber</p><a href=\"next.html\">n</a>");
            // Long enough for the request to arrive, short enough not to hold the suite.
            fetcher.setTimeoutOverrideForTesting(300ms);
            return silent->qurl("/start.html");
        case Host::ServerError:
            home.respond("/robots.txt", 503, "text/plain", "User-agent: *\nAllow: /\n");
            break;
        case Host::NoRobotsTxt:
            break;
        }
        home.page("/start.html", linking({"next.html"}));
        return home.qurl("/start.html");
    }
};

TEST_P(RobotsUnreadable, FailsTheVisitByItsCauseAndARetryForItPutsItBack) {
    const UnreadableCase& c = GetParam();
    const QString start = startOf(c.host);
    makeSearchFile(file, {{start, true, 0, NeverSearchedText}}, {{QStringLiteral("amber"), 5}});
    search::CrawlPolicy policy;
    policy.scope = search::ScopeKind::Any;
    policy.robots = true;
    policy.limit = 1;
    storePolicy(policy);
    PolicyFrontEnd frontEnd;

    const crawl::RunResult result = run(frontEnd);

    ASSERT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    const std::vector<VisitRow> records = readVisits(file);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, c.outcome);
    EXPECT_EQ(records[0].status, c.status);
    ASSERT_EQ(frontEnd.outcomes.size(), 1u);
    const crawl::VisitOutcome& outcome = frontEnd.outcomes[0];
    EXPECT_FALSE(outcome.disallowed);
    if (c.cause.isEmpty()) {
        // No robots.txt: the page is fetched and its link found.
        EXPECT_TRUE(outcome.fetched);
        EXPECT_EQ(home.hits("/start.html"), 1);
        EXPECT_EQ(messages(), std::vector<QString>{home.qurl("/next.html") + " added"});
        search::SearchFile again;
        again.open(file, store::OpenMode::Run);
        EXPECT_EQ(again.retryFailedVisits(QString(), 0), 0);
        return;
    }
    EXPECT_FALSE(outcome.fetched);
    EXPECT_EQ(outcome.failure, c.label);
    EXPECT_EQ(messages(), std::vector<QString>{start +
                                               ": the host's robots.txt could not be "
                                               "read (" +
                                               c.cause + ")"});
    if (silent) {
        EXPECT_EQ(silent->requests("/start.html"), 0);
    }
    if (c.host == Host::ServerError) {
        EXPECT_EQ(home.hits("/start.html"), 0);
    }
    // Stamped with relevance 0, as a disallowed link is.
    ASSERT_EQ(readLinks(file).size(), 1u);
    EXPECT_EQ(readLinks(file)[0].relevance, 0);
    EXPECT_NE(readLinks(file)[0].searched, NeverSearchedText);

    search::SearchFile retried;
    retried.open(file, store::OpenMode::Run);
    EXPECT_EQ(retried.retryFailedVisits(search::reason::Robots, 0), 0);
    EXPECT_EQ(retried.retryFailedVisits(c.outcome, c.status), 1);
    EXPECT_EQ(readLinks(file)[0].searched, NeverSearchedText);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RobotsUnreadable,
    ::testing::Values(
        UnreadableCase{"Refused", Host::Refused, "refused", 0, "connection refused", "refused"},
        UnreadableCase{"UnknownName", Host::UnknownName, "dns", 0, "host name not found", "DNS"},
        UnreadableCase{"NeverAnswers", Host::NeverAnswers, "timeout", 0, "timed out", "time-out"},
        UnreadableCase{"ServerError", Host::ServerError, "status", 503, "status 503", "status 503"},
        UnreadableCase{"NoRobotsTxt", Host::NoRobotsTxt, "scored", 200, "", ""}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace spindrel::test
