// Which fetches ahead hold a place while a visit waits: a page that has arrived gives its
// host's place to the next link, a fetch that reached no server gives up its place in all and
// is its visit's answer, and no more than fifteen links are ever fetched ahead of the visit.
#include "fetch/FetchLimits.h"
#include "fetch/Fetcher.h"

#include "failure/Failure.h"
#include "failure/FetchFailures.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/CountingPump.h"
#include "tests/support/DelayingServer.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace spindrel::fetch {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::DelayingServer;

// How many links may be fetched ahead of the one a visit waits for.
constexpr int MostAhead = int(MaxTransfersInFlight) - 1;

class AheadPlaces : public ::testing::Test {
protected:
    DelayingServer site{30ms};
    test::CountingPump pump;
    Fetcher fetcher;

    AheadPlaces() { fetcher.setTimeoutOverrideForTesting(10s); }

    // Lets the fetcher hand on the places of the transfers that end, as the crawl's pumps do,
    // until done() holds or a bound passes; what done() came to.
    template <class Done> bool keepFetchingUntil(Done&& done, std::chrono::milliseconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < until) {
            fetcher.KeepFetchingAhead();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }

    // Pages /p0.html, /p1.html, ... on the site; their paths.
    std::vector<std::string> pages(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back("/p" + std::to_string(i) + ".html");
            site.page(paths.back(), "<p>page</p>");
        }
        return paths;
    }
};

TEST_F(AheadPlaces, PagesThatArrivedGiveTheirHostsPlacesButNoMoreThanFifteenAreFetchedAhead) {
    // The link about to be visited never answers; thirty after it on the same host do.
    site.silent("/slow.html");
    std::vector<QString> upcoming{site.qurl("/slow.html")};
    for (const std::string& path : pages(30))
        upcoming.push_back(site.qurl(path));
    fetcher.FetchAhead(upcoming, 30);

    // Beyond the six that may talk to the host at once, as the first pages arrive.
    EXPECT_TRUE(keepFetchingUntil([&] { return site.totalRequests() == MostAhead; }, 10s));
    keepFetchingUntil([] { return false; }, 300ms);
    EXPECT_EQ(site.totalRequests(), MostAhead);
    EXPECT_LE(site.inFlight().most(), int(MaxTransfersPerHost));
    EXPECT_EQ(site.requests("/slow.html"), 1);

    // A visit takes a page that arrived without asking for it again, and its place goes on.
    EXPECT_EQ(fetcher.fetch(upcoming[1], pump), QStringLiteral("<p>page</p>"));
    EXPECT_EQ(site.requests("/p0.html"), 1);
}

TEST_F(AheadPlaces, AFetchAheadThatReachedNoServerGivesUpItsPlaceAndIsItsVisitsAnswer) {
    // Twenty links whose connections are refused, each on a host of its own, then six pages:
    // the refused ones alone would fill every place ahead.
    std::deque<ClosedPort> closed(20);
    std::vector<QString> upcoming;
    for (const ClosedPort& port : closed)
        upcoming.push_back(port.qurl("/gone.html"));
    const std::vector<std::string> six = pages(6);
    for (const std::string& path : six)
        upcoming.push_back(site.qurl(path));
    fetcher.FetchAhead(upcoming, 30);

    EXPECT_TRUE(keepFetchingUntil([&] { return site.totalRequests() == 6; }, 10s));
    for (const std::string& path : six)
        EXPECT_EQ(site.requests(path), 1) << path;

    // The visits take the refusals met ahead without connecting again: ports that listen by
    // now are not asked.
    closed[0].open();
    EXPECT_EQ(fetcher.fetchPage(upcoming[0], pump).details.failure, FetchFailure::Refused);
    EXPECT_FALSE(closed[0].connectionWaiting());
    const Fetcher::Page ahead = fetcher.fetchPage(upcoming[1], pump);
    EXPECT_EQ(fetcher.fetch(site.qurl(six.front()), pump), QStringLiteral("<p>page</p>"));
    EXPECT_EQ(site.totalRequests(), 6);

    // What a refusal met ahead tells is what the visit's own connection is told (the one made
    // ahead was taken: this visit connects itself).
    const Fetcher::Page own = fetcher.fetchPage(upcoming[1], pump);
    ASSERT_TRUE(std::holds_alternative<Failure>(ahead.result));
    ASSERT_TRUE(std::holds_alternative<Failure>(own.result));
    // The connection's own duration is the one part that may differ.
    const QRegularExpression duration(QStringLiteral("after [0-9]+ ms"));
    const auto words = [&](const Fetcher::Page& page) {
        const Failure& failure = std::get<Failure>(page.result);
        return std::make_pair(failure.code(),
                              QString(failure.description()).replace(duration, QString()));
    };
    EXPECT_EQ(words(ahead), words(own));
    EXPECT_EQ(ahead.details.failure, own.details.failure);
    EXPECT_EQ(ahead.details.finalUrl, own.details.finalUrl);
    EXPECT_EQ(ahead.details.status, own.details.status);
    EXPECT_EQ(ahead.details.bytes, own.details.bytes);
}

} // namespace
} // namespace spindrel::fetch
