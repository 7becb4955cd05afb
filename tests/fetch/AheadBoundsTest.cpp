// The pages fetched ahead of their visits hold a bounded number of bytes in all, plain or
// unpacked from small compressed answers, and every page still reaches its visit whole.
#include "fetch/AheadBudget.h"
#include "fetch/Fetcher.h"

#include "tests/fetch/Compress.h"
#include "tests/support/CountingPump.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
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
    for (int i = 0; i < c.pages; ++i) {
        test::LoopbackServer& host = *hosts[std::size_t(i % 3)];
        const std::string path = "/big" + std::to_string(i);
        // The first visit waits a while, so the others are fetched ahead meanwhile.
        const auto answerAfter = i == 0 ? 300ms : 0ms;
        host.handle(path,
                    [&body, c, answerAfter](const httplib::Request&, httplib::Response& response) {
                        std::this_thread::sleep_for(answerAfter);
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
    EXPECT_GT(fetcher.peakHeldAheadForTesting(), 0u);
    EXPECT_LE(fetcher.peakHeldAheadForTesting(), MaxBytesHeldAhead);
}

INSTANTIATE_TEST_SUITE_P(Cases, AheadBounds, ::testing::ValuesIn(BoundsCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::fetch
