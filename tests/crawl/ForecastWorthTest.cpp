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

INSTANTIATE_TEST_SUITE_P(
    Runs, ForecastWorthOf,
    ::testing::Values(
        WorthCase{
            "SlowServer", {30000, 31000, 30500, 32000, 30000}, {900, 1200, 800, 700, 1000}, true},
        WorthCase{"FastServer", {0, 0, 1000, 0, 0}, {250, 240, 260, 230, 255}, false},
        // Transfers held up behind busy visits: the server answered one at once.
        WorthCase{"FastServerBusyProcessor",
                  {218000, 190000, 0, 240000, 205000},
                  {11000, 12000, 11500, 10000, 13000},
                  false},
        // One slow commit among quick visits.
        WorthCase{"OneSlowVisit",
                  {30000, 30000, 30000, 30000, 30000},
                  {900, 80000, 800, 700, 1000},
                  true},
        // The quick answers have left the recent ones.
        WorthCase{"ServerSlowedDown",
                  {0, 0, 0, 0, 0, 30000, 30000, 30000, 30000, 30000},
                  {900, 900, 900, 900, 900},
                  true},
        WorthCase{"AnswersNotYetKnown", {30000, 30000}, {900, 900, 900, 900, 900}, false},
        WorthCase{"VisitsNotYetKnown", {30000, 30000, 30000, 30000, 30000}, {900}, false}),
    [](const ::testing::TestParamInfo<WorthCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
