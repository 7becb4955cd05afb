// The pages fetched ahead of their visits hold a bounded number of bytes in all, plain or
// unpacked from small compressed answers, and every page still reaches its visit whole.
#include "fetch/AheadBudget.h"
#include "fetch/FetchLimits.h"
#include "fetch/FetchThread.h"
#include "fetch/Fetcher.h"

#include "tests/fetch/Compress.h"
#include "tests/support/CountingPump.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace spindrel::fetch {
namespace {

using namespace std::chrono_literals;

struct BoundsCase {
    const char* name;
    int pages;
    std::size_t textBytes; // of each page, as text
    bool gzipped;
};

void PrintTo(const BoundsCase& c, std::ostream* out) {
    *out << c.name;
}

const BoundsCase BoundsCases[] = {
    {"LargePages", 10, 12 * 1024 * 1024, false},
    {"CompressedBombs", 16, 15 * 1024 * 1024, true},
};

// Holds the first page's answer until every other page has been asked for, so that each later
// visit finds its page fetched ahead: held, or given way to the bound and fetched again.
class FirstAnswerGate {
public:
    explicit FirstAnswerGate(int others) : others_(others) {}

    void arrived() {
        {
            std::lock_guard lock(mutex_);
            ++arrived_;
        }
        changed_.notify_all();
    }
    // True once the others have all arrived; false after the safety net of a minute.
    bool waitForTheOthers() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return arrived_ >= others_; });
    }

private:
    const int others_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

class AheadBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(AheadBounds, PagesHeldAheadStayWithinTheirBoundAndEachReachesItsVisitWhole) {
    const BoundsCase& c = GetParam();
    const std::string text(c.textBytes, ' ');
    const std::string body = c.gzipped ? compress(text, 31) : text;
    // Three hosts, so that the limit in all, not the one per host, decides how many run.
    std::vector<std::unique_ptr<test::LoopbackServer>> hosts;
    for (int h = 0; h < 3; ++h)
        hosts.push_back(std::make_unique<test::LoopbackServer>());
    std::vector<QString> links;
    // Every other page fits in the transfers ahead of the first visit.
    ASSERT_LT(std::size_t(c.pages), MaxTransfersInFlight + 1);
    FirstAnswerGate gate(c.pages - 1);
    std::atomic<bool> gateOpened{true};
    for (int i = 0; i < c.pages; ++i) {
        test::LoopbackServer& host = *hosts[std::size_t(i % 3)];
        const std::string path = "/big" + std::to_string(i);
        host.handle(path,
                    [&, first = i == 0](const httplib::Request&, httplib::Response& response) {
                        if (!first)
                            gate.arrived();
                        else if (!gate.waitForTheOthers())
                            gateOpened = false;
                        if (c.gzipped)
                            response.set_header("Content-Encoding", "gzip");
                        response.set_content(body, "text/plain");
                    });
        links.push_back(host.qurl(path));
    }

    Fetcher fetcher;
    test::CountingPump pump;
    fetcher.RequestTimeout = 60;
    for (std::size_t i = 0; i < links.size(); ++i) {
        fetcher.FetchAhead(std::vector<QString>(links.begin() + long(i), links.end()), 60);
        const QString page = fetcher.fetch(links[i], pump);
        ASSERT_EQ(page.size(), qsizetype(c.textBytes)) << links[i].toStdString();
        EXPECT_EQ(page.count(QLatin1Char(' ')), qsizetype(c.textBytes)) << links[i].toStdString();
    }
    EXPECT_TRUE(gateOpened) << "the pages after the first were not all fetched ahead";
    EXPECT_GT(fetcher.peakHeldAheadForTesting(), 0u);
    EXPECT_LE(fetcher.peakHeldAheadForTesting(), MaxBytesHeldAhead);
}

INSTANTIATE_TEST_SUITE_P(Cases, AheadBounds, ::testing::ValuesIn(BoundsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fetcher claims the visit's own transfer before it starts it: however late the fetch
// thread sees the claim, that transfer never counts against the bound, so a page larger than
// the whole bound as text reaches its visit rather than giving way to it.
TEST(AheadBoundsOfTheVisit, ATransferClaimedBeforeItStartsNeverGivesWayToTheBound) {
    const std::size_t textBytes = 15 * 1024 * 1024;
    ASSERT_GT(2 * textBytes, MaxBytesHeldAhead);
    const std::string body = compress(std::string(textBytes, ' '), 31);
    test::LoopbackServer server;
    server.handle("/big", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(body, "text/plain");
    });

    FetchThread thread;
    const std::uint64_t id = 1;
    thread.claim(id);
    thread.start(id, MakeFetchRequest(server.qurl("/big"), 60000));
    std::optional<FetchOutcome> outcome;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!outcome && std::chrono::steady_clock::now() < giveUp)
        outcome = thread.take(id, 100ms);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->deferred);
    const QString* page = std::get_if<QString>(&outcome->result);
    ASSERT_NE(page, nullptr) << std::get<Failure>(outcome->result).description().toStdString();
    EXPECT_EQ(page->size(), qsizetype(textBytes));
    EXPECT_EQ(thread.peakHeldAhead(), 0u);
}

} // namespace
} // namespace spindrel::fetch
