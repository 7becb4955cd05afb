// How gently the fetcher treats a host, as the server sees it: the gaps between the starts of
// its requests, the transfers at once, a Retry-After, and the User-Agent it names.
#include "fetch/Fetcher.h"

#include "failure/Failure.h"
#include "tests/support/CountingPump.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinting.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace spindrel::fetch {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A host that notes when each request arrived, what agent it named, and how many it served
// at once at most.
class WatchedHost {
    // Before the server, so that they outlive its threads, which write them: a request the
    // fetcher abandoned may still arrive while the host goes.
    mutable std::mutex mutex_;
    // The mutex guards this and the next three members: handlers write them on server threads
    // while the test reads them.
    std::vector<Clock::time_point> arrivals_;
    std::vector<std::string> agents_;
    int atOnce_ = 0;
    int maxAtOnce_ = 0;

public:
    test::LoopbackServer server;

    explicit WatchedHost(std::chrono::milliseconds answerAfter = 0ms) {
        for (int i = 0; i < 8; ++i)
            serve("/p" + std::to_string(i) + ".html", answerAfter);
    }

    void serve(const std::string& path, std::chrono::milliseconds answerAfter, int status = 200,
               std::string retryAfter = {}) {
        // The settings are captured by value because the handler outlives this call. Through this
        // it reaches the host's counters, so a WatchedHost must stay where it was built.
        server.handle(path, [this, answerAfter, status, retryAfter](const httplib::Request& request,
                                                                    httplib::Response& response) {
            {
                // This lock ends before the sleep. Held longer, it would let requests in one at a
                // time, and the maximum could never rise above 1.
                std::lock_guard lock(mutex_);
                arrivals_.push_back(Clock::now());
                agents_.push_back(request.get_header_value("User-Agent"));
                // The count goes up before it is compared, so a request that arrives while another
                // is being served records 2.
                maxAtOnce_ = std::max(maxAtOnce_, ++atOnce_);
            }
            std::this_thread::sleep_for(answerAfter);
            response.status = status;
            if (!retryAfter.empty())
                response.set_header("Retry-After", retryAfter);
            response.set_content("<p>page</p>", "text/html");
            // The count drops before the handler returns, and so before the answer is sent. A
            // request the fetcher starts on receiving that answer is therefore not counted as
            // overlapping.
            std::lock_guard lock(mutex_);
            --atOnce_;
        });
    }

    QString url(int i) const { return server.qurl("/p" + std::to_string(i) + ".html"); }

    std::vector<Clock::duration> gaps() const {
        std::lock_guard lock(mutex_);
        std::vector<Clock::time_point> sorted = arrivals_;
        std::sort(sorted.begin(), sorted.end());
        std::vector<Clock::duration> between;
        for (std::size_t i = 1; i < sorted.size(); ++i)
            between.push_back(sorted[i] - sorted[i - 1]);
        return between;
    }
    std::vector<std::string> agents() const {
        std::lock_guard lock(mutex_);
        return agents_;
    }
    int maxAtOnce() const {
        std::lock_guard lock(mutex_);
        return maxAtOnce_;
    }
    std::size_t requests() const {
        std::lock_guard lock(mutex_);
        return arrivals_.size();
    }
};

// The arrival of a request comes after its start, and the network adds a little jitter.
constexpr auto Slack = 40ms;

class Politeness : public ::testing::Test {
protected:
    Fetcher fetcher;
    test::CountingPump pump;

    // Visits the pages 0 to count - 1 in order, each fetched ahead from the first visit on.
    void visitAll(const WatchedHost& host, int count) {
        std::vector<QString> upcoming;
        for (int i = 0; i < count; ++i)
            upcoming.push_back(host.url(i));
        for (int i = 0; i < count; ++i) {
            // The list starts with the page about to be fetched: with three pages, the second turn
            // passes pages 1 and 2. The fetch that follows may thus be for a transfer already
            // announced.
            fetcher.FetchAhead(std::vector<QString>(upcoming.begin() + i, upcoming.end()), 30);
            fetcher.RequestTimeout = 30;
            EXPECT_EQ(fetcher.fetch(host.url(i), pump), QStringLiteral("<p>page</p>"));
        }
    }

    // The run that begins lets a Retry-After slow its host; its politeness.
    fetch::Politeness honourRetryAfter() {
        fetch::Politeness polite;
        polite.honourRetryAfter = true;
        fetcher.SetPoliteness(polite);
        fetcher.RequestTimeout = 30;
        return polite;
    }
    // Asks host for a page it answers with status and retryAfter.
    void askWhileBusy(WatchedHost& host, int status, const std::string& retryAfter) {
        host.serve("/busy.html", 0ms, status, retryAfter);
        EXPECT_THROW(fetcher.fetch(host.server.qurl("/busy.html"), pump), Failure);
    }
};

TEST_F(Politeness, RequestsToOneHostStartTheDelayApartEvenWhenFetchedAhead) {
    WatchedHost host;
    fetch::Politeness polite;
    polite.delay = 250ms;
    fetcher.SetPoliteness(polite);

    visitAll(host, 5);

    const std::vector<Clock::duration> gaps = host.gaps();
    // Five visits give four gaps only if each page was requested once; a page fetched ahead and
    // then again on its visit would add a gap.
    ASSERT_EQ(gaps.size(), 4u);
    // With the slack taken off, each gap must be at least 210 ms.
    for (const Clock::duration gap : gaps)
        EXPECT_GE(gap, polite.delay - Slack)
            << std::chrono::duration_cast<std::chrono::milliseconds>(gap).count() << " ms";
}

TEST_F(Politeness, TheDelayIsPerHost) {
    WatchedHost first;
    WatchedHost second;
    fetch::Politeness polite;
    polite.delay = 200ms;
    fetcher.SetPoliteness(polite);

    // Two hosts in turn: each keeps its own gap, however close the other's requests come.
    std::vector<QString> upcoming;
    // The hosts alternate, giving page 0 of the first, page 0 of the second, page 1 of the first
    // and so on.
    for (int i = 0; i < 3; ++i)
        upcoming.insert(upcoming.end(), {first.url(i), second.url(i)});
    for (std::size_t i = 0; i < upcoming.size(); ++i) {
        fetcher.FetchAhead(std::vector<QString>(upcoming.begin() + long(i), upcoming.end()), 30);
        fetcher.fetch(upcoming[i], pump);
    }
    // Gaps are measured within one host, so requests to the other that fall in between do not
    // shorten them.
    for (const WatchedHost* host : {&first, &second})
        for (const Clock::duration gap : host->gaps())
            EXPECT_GE(gap, polite.delay - Slack);
}

TEST_F(Politeness, NoMoreTransfersAtOnceToAHostThanAllowed) {
    // Answers that take 150 ms keep transfers open long enough to overlap; instant ones might
    // finish before the next began.
    WatchedHost host(150ms);
    fetch::Politeness polite;
    polite.perHost = 2;
    fetcher.SetPoliteness(polite);

    visitAll(host, 8);

    EXPECT_LE(host.maxAtOnce(), 2);
}

TEST_F(Politeness, TransfersRedirectedToAHostCountAgainstIt) {
    // 32 links on 16 hosts, every one redirected to the same host.
    for (const std::size_t perHost : {std::size_t(2), MaxTransfersPerHost}) {
        // A new host for each limit starts its maximum at zero again.
        WatchedHost target(100ms);
        // Each sender holds just two links, so a limit of 2 counted by the link's own host could
        // let all 32 transfers reach the target together.
        std::vector<std::unique_ptr<test::LoopbackServer>> senders;
        std::vector<QString> upcoming;
        for (int h = 0; h < 16; ++h) {
            auto& sender = *senders.emplace_back(std::make_unique<test::LoopbackServer>());
            for (int k = 0; k < 2; ++k) {
                const std::string path = "/r" + std::to_string(k);
                // Link 2 * h + k has that same index in upcoming, which is what the finalUrl check
                // relies on: h = 5 and k = 1 give link 11 and page 3.
                sender.redirect(path, target.url((2 * h + k) % 8).toStdString());
                upcoming.push_back(sender.qurl(path));
            }
        }
        fetch::Politeness polite;
        polite.perHost = perHost;
        fetcher.SetPoliteness(polite);
        fetcher.RequestTimeout = 30;
        for (std::size_t i = 0; i < upcoming.size(); ++i) {
            fetcher.FetchAhead(std::vector<QString>(upcoming.begin() + long(i), upcoming.end()),
                               30);
            const Fetcher::Page page = fetcher.fetchPage(upcoming[i], pump);
            // std::get throws when the page holds a failure, so the test stops here first and
            // names the URL.
            ASSERT_TRUE(std::holds_alternative<QString>(page.result)) << upcoming[i].toStdString();
            EXPECT_EQ(std::get<QString>(page.result), QStringLiteral("<p>page</p>"));
            EXPECT_EQ(page.details.finalUrl, target.url(int(i % 8)));
        }
        EXPECT_LE(target.maxAtOnce(), int(perHost)) << perHost;
    }
}

TEST_F(Politeness, ARetryAfterSlowsItsHostForTheRestOfTheRun) {
    WatchedHost host;
    const fetch::Politeness polite = honourRetryAfter();
    askWhileBusy(host, 503, "1");
    visitAll(host, 3);

    const std::vector<Clock::duration> gaps = host.gaps();
    ASSERT_EQ(gaps.size(), 3u);
    for (const Clock::duration gap : gaps)
        EXPECT_GE(gap, 1000ms - Slack)
            << std::chrono::duration_cast<std::chrono::milliseconds>(gap).count() << " ms";

    // A new run forgets it.
    fetcher.SetPoliteness(polite);
    const std::size_t before = host.gaps().size();
    visitAll(host, 2);
    EXPECT_EQ(host.gaps().size(), before + 2);
}

TEST(RetryAfterWait, ReadsSecondsOrADateAndCapsThem) {
    EXPECT_EQ(RetryAfterWait("5"), std::chrono::milliseconds(5000));
    EXPECT_EQ(RetryAfterWait(" 120 "), std::chrono::milliseconds(60000));
    EXPECT_EQ(RetryAfterWait("0"), std::chrono::milliseconds(0));
    EXPECT_EQ(RetryAfterWait("soon"), std::nullopt);
    EXPECT_EQ(RetryAfterWait("-3"), std::nullopt);
    EXPECT_EQ(RetryAfterWait(std::string(400, '9')), std::chrono::milliseconds(60000));
    EXPECT_EQ(RetryAfterWait("-" + std::string(400, '9')), std::nullopt);
    EXPECT_EQ(RetryAfterWait("Wed, 21 Oct 2015 07:28:00 GMT"), std::chrono::milliseconds(0));
    const QString later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::RFC2822Date);
    EXPECT_EQ(RetryAfterWait(later.toStdString()), std::chrono::milliseconds(60000));
}

// An HTTP date (IMF-fixdate) seconds from now.
std::string httpDateFromNow(int seconds) {
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc().addSecs(seconds),
                  QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toStdString();
}

struct RetryAfterCase {
    const char* name;
    int status;
    std::string value;
    bool slows; // for longer than the reference host's wait
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const RetryAfterCase& c, std::ostream* out) { *out << c.name; }
};

class RetryAfterValues : public Politeness, public ::testing::WithParamInterface<RetryAfterCase> {};

// Two hosts answer busy: the one under test with the value, a reference host asking for a wait
// of two seconds. By the time the reference host's next page has arrived, the host under test
// has had its next request, fetched ahead at the same moment, unless its value slows it longer
// (up to a minute).
TEST_P(RetryAfterValues, SlowTheirHostAsMuchAsTheyAskUpToAMinute) {
    const RetryAfterCase& c = GetParam();
    WatchedHost tested;
    WatchedHost reference;
    honourRetryAfter();
    askWhileBusy(tested, c.status, c.value);
    askWhileBusy(reference, 503, "2");

    fetcher.FetchAhead({reference.url(0), tested.url(0)}, 30);
    EXPECT_EQ(fetcher.fetch(reference.url(0), pump), QStringLiteral("<p>page</p>"));

    EXPECT_EQ(reference.requests(), 2u);
    EXPECT_EQ(tested.requests(), c.slows ? 1u : 2u) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RetryAfterValues,
    ::testing::Values(RetryAfterCase{"FourHundredDigits", 429, std::string(400, '9'), true},
                      RetryAfterCase{"OnePastTheLargestNumber", 503, "9223372036854775808", true},
                      RetryAfterCase{"TwelveNines", 503, "999999999999", true},
                      RetryAfterCase{"ManyLeadingZeros", 503, std::string(30, '0') + "7", true},
                      RetryAfterCase{"ADateAnHourAhead", 429, httpDateFromNow(3600), true},
                      // A negative wait is no number of seconds: the header is ignored, not read as
                      // a large number.
                      RetryAfterCase{"MinusFive", 429, "-5", false},
                      RetryAfterCase{"MinusFourHundredDigits", 503, "-" + std::string(400, '9'),
                                     false},
                      RetryAfterCase{"Zero", 503, "0", false},
                      RetryAfterCase{"Words", 503, "soon", false},
                      RetryAfterCase{"ADatePast", 429, "Wed, 21 Oct 2015 07:28:00 GMT", false}),
    [](const ::testing::TestParamInfo<RetryAfterCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(Politeness, EveryRequestNamesTheRunsAgent) {
    WatchedHost host;
    // These two visits come before SetPoliteness and so carry the default agent.
    visitAll(host, 2);
    fetch::Politeness polite;
    polite.userAgent = "TestBot/2.0 (+http://example.org/bot)";
    fetcher.SetPoliteness(polite);
    visitAll(host, 2);

    // Four entries also show that pages 0 and 1 were requested anew on the second round, not
    // answered from the first.
    EXPECT_EQ(host.agents(),
              (std::vector<std::string>{"Spindrel/" SPINDREL_VERSION, "Spindrel/" SPINDREL_VERSION,
                                        polite.userAgent, polite.userAgent}));
}

} // namespace
} // namespace spindrel::fetch
