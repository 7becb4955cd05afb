// The robots.txt of a host whose name is reserved never to resolve (".invalid") is answered at
// once, as not found, without asking anyone; any other host's is fetched.
#include "fetch/RobotsFetch.h"
#include "tests/support/ClosedPort.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace spindrel::test {
namespace {

struct ReservedCase {
    const char* name;
    const char* url; // empty: a port on 127.0.0.1 that refuses connections
    bool reserved;
    friend void PrintTo(const ReservedCase& c, std::ostream* out) { *out << c.name; }
};

class ReservedNames : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedNames, AreAnsweredAtOnceAsNotFound) {
    const ReservedCase& c = GetParam();
    const ClosedPort closed;
    const std::string url =
        *c.url != '\0' ? std::string(c.url) : closed.qurl("/robots.txt").toStdString();
    fetch::RobotsFetches fetches;
    fetches.start("key", url, "agent", "agent", 30000);
    const std::optional<fetch::RobotsAnswer> answer = fetches.take("key");
    ASSERT_EQ(answer.has_value(), c.reserved);
    if (answer) {
        EXPECT_EQ(answer->failure, FetchFailure::NameNotFound);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ReservedNames,
    ::testing::Values(ReservedCase{"UnderInvalid", "http://robots.invalid/robots.txt", true},
                      ReservedCase{"LetterCaseAndTrailingDot", "https://Robots.INVALID./robots.txt",
                                   true},
                      ReservedCase{"InvalidItself", "http://invalid/robots.txt", true},
                      ReservedCase{"WithUserInfoAndPort", "http://u@x.invalid:81/robots.txt", true},
                      ReservedCase{"AnyOtherHost", "", false}),
    [](const ::testing::TestParamInfo<ReservedCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace spindrel::test
