// Whether a run works out the forecast of its next visits, from the answers and the visits it
// measured: a server is as slow as its quickest recent answer, a visit as long as its middle
// one.
#include "crawl/ForecastWorth.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

using std::chrono::microseconds;

struct WorthCase {
    const char* name;
    std::vector<std::int64_t> answers; // µs, in the order measured
    std::vector<std::int64_t> visits;  // µs
    bool pays;
};

void PrintTo(const WorthCase& c, std::ostream* out) {
    *out << c.name;
}

class ForecastWorthOf : public ::testing::TestWithParam<WorthCase> {};

TEST_P(ForecastWorthOf, PaysOnlyWhileTheServerTakesLongerThanAVisit) {
    crawl::ForecastWorth worth;
    for (const std::int64_t answer : GetParam().answers)
        worth.pageAnswered(microseconds(answer));
    for (const std::int64_t visit : GetParam().visits)
        worth.visitWorked(microseconds(visit));
    EXPECT_EQ(worth.pays(), GetParam().pays);
}

// count values: first, then the others all rest.
std::vector<std::int64_t> values(std::size_t count, std::int64_t first, std::int64_t rest) {
    std::vector<std::int64_t> made(count, rest);
    if (count > 0)
        made[0] = first;
    return made;
}

std::vector<std::int64_t> operator+(std::vector<std::int64_t> a,
                                    const std::vector<std::int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::size_t Kept = crawl::RecentValues::Kept;

INSTANTIATE_TEST_SUITE_P(
    Runs, ForecastWorthOf,
    ::testing::Values(
        WorthCase{"SlowServer", values(Kept, 31000, 30000), values(Kept, 1200, 900), true},
        WorthCase{"FastServer", values(Kept, 1000, 0), values(Kept, 240, 250), false},
        // Transfers held up behind busy visits: the server answered one at once.
        WorthCase{"FastServerBusyProcessor", values(Kept, 0, 200000), values(Kept, 12000, 11000),
                  false},
        // One slow commit among quick visits.
        WorthCase{"OneSlowVisit", values(Kept, 30000, 30000), values(Kept, 80000, 900), true},
        // The quick answers have left the recent ones.
        WorthCase{"ServerSlowedDown", values(Kept, 0, 0) + values(Kept, 30000, 30000),
                  values(Kept, 900, 900), true},
        WorthCase{"AnswersNotYetKnown", values(Kept - 1, 30000, 30000), values(Kept, 900, 900),
                  false},
        WorthCase{"VisitsNotYetKnown", values(Kept, 30000, 30000), values(Kept - 1, 900, 900),
                  false}),
    [](const ::testing::TestParamInfo<WorthCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
