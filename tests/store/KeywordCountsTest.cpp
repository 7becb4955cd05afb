// A record's keyword counts read back from their stored text: the form the program writes is
// read without a JSON document, and every other text reads as the JSON reader reads it.
#include "store/VisitTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spindrel::store {
namespace {

// One stored text and the keyword and count pairs it must give, in order. An empty list stands
// both for a text that holds no counts and for one that cannot be read.
struct CountsCase {
    const char* name;
    // Holds raw bytes rather than a QString, so that a case can carry bytes that are not UTF-8,
    // such as a lone 0xFF.
    std::string stored;
    std::vector<std::pair<QString, int>> counts;
    // GoogleTest finds this friend through the argument's type and prints the case by its name
    // instead of dumping its bytes.
    friend void PrintTo(const CountsCase& c, std::ostream* out) { *out << c.name; }
};

class KeywordCounts : public ::testing::TestWithParam<CountsCase> {};

// A text is taken whole or not at all: in the Cut case the entry for cat is complete before the
// closing bracket goes missing, yet no count may come back.
TEST_P(KeywordCounts, ReadAsTheJsonReaderReadsThem) {
    const std::string& stored = GetParam().stored;
    // Copied into pairs, which have the equality and printing that the comparison below relies on.
    std::vector<std::pair<QString, int>> read;
    // The length goes in beside the pointer, so the end of the text is told by its size. For the
    // Empty case that is a valid pointer with length 0.
    for (const KeywordCount& count : KeywordCountsFromStored(stored.data(), int(stored.size())))
        read.emplace_back(count.keyword, count.count);
    EXPECT_EQ(read, GetParam().counts);
}

// The last argument turns each case's name into part of a test name, so names must be unique and
// made of letters, digits or underscores. Most cases come in both key orders, because a count of
// -0, an escape or a bad byte must read the same whichever key is first. A fraction gives 0 rather
// than its whole part: 1.5 is 0, not 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordCounts,
    ::testing::Values(
        CountsCase{"AsWritten",
                   R"([{"keyword":"cat","count":3},{"keyword":"=dog","count":10}])",
                   {{"cat", 3}, {"=dog", 10}}},
        CountsCase{"None", "[]", {}}, CountsCase{"Empty", "", {}},
        CountsCase{"NotAscii",
                   "[{\"keyword\":\"chat\xC3\xA9\",\"count\":1}]",
                   {{QStringLiteral("chat\u00e9"), 1}}},
        CountsCase{"BrokenUtf8IsTheReplacementMark",
                   "[{\"keyword\":\"a\xFF\",\"count\":1}]",
                   {{QStringLiteral("a\ufffd"), 1}}},
        CountsCase{"Spaced", R"([ {"keyword": "cat", "count": 2} ])", {{"cat", 2}}},
        CountsCase{"Escaped", R"([{"keyword":"d\u006fg \"x\"","count":5}])", {{"dog \"x\"", 5}}},
        CountsCase{"KeysInAnotherOrder", R"([{"count":3,"keyword":"cat"}])", {{"cat", 3}}},
        CountsCase{"MinusZero", R"([{"keyword":"cat","count":-0}])", {{"cat", 0}}},
        CountsCase{"Negative", R"([{"keyword":"cat","count":-12}])", {{"cat", -12}}},
        CountsCase{"NotWholeIsZero", R"([{"keyword":"cat","count":1.5}])", {{"cat", 0}}},
        CountsCase{
            "BeyondNineDigits", R"([{"keyword":"cat","count":1234567890}])", {{"cat", 1234567890}}},
        // Qt's reader takes a control character inside a string as it is.
        CountsCase{"ControlCharacterInText",
                   "[{\"keyword\":\"a\x01\",\"count\":1}]",
                   {{QStringLiteral("a\u0001"), 1}}},
        // Texts that are not JSON give no counts.
        CountsCase{"LeadingZero", R"([{"keyword":"cat","count":007}])", {}},
        CountsCase{"Cut", R"([{"keyword":"cat","count":3})", {}},
        CountsCase{"NotJson", "bad json", {}},
        CountsCase{
            "TrailingBlankIsStillJson", "[{\"keyword\":\"cat\",\"count\":4}] ", {{"cat", 4}}},
        // The same cases in the form the program writes, count first.
        CountsCase{"WrittenCountFirst",
                   R"([{"count":3,"keyword":"cat"},{"count":10,"keyword":"=dog"}])",
                   {{"cat", 3}, {"=dog", 10}}},
        CountsCase{"WrittenNotAscii",
                   "[{\"count\":1,\"keyword\":\"chat\xC3\xA9\"}]",
                   {{QStringLiteral("chat\u00e9"), 1}}},
        CountsCase{"WrittenBrokenUtf8IsTheReplacementMark",
                   "[{\"count\":1,\"keyword\":\"a\xFF\"}]",
                   {{QStringLiteral("a\ufffd"), 1}}},
        CountsCase{
            "WrittenEscaped", R"([{"count":5,"keyword":"d\u006fg \"x\""}])", {{"dog \"x\"", 5}}},
        CountsCase{"WrittenMinusZero", R"([{"count":-0,"keyword":"cat"}])", {{"cat", 0}}},
        CountsCase{"WrittenNegative", R"([{"count":-12,"keyword":"cat"}])", {{"cat", -12}}},
        CountsCase{"WrittenBeyondNineDigits",
                   R"([{"count":1234567890,"keyword":"cat"}])",
                   {{"cat", 1234567890}}},
        CountsCase{"WrittenControlCharacterInText",
                   "[{\"count\":1,\"keyword\":\"a\x01\"}]",
                   {{QStringLiteral("a\u0001"), 1}}},
        CountsCase{"WrittenLeadingZero", R"([{"count":007,"keyword":"cat"}])", {}},
        CountsCase{"WrittenCut", R"([{"count":3,"keyword":"cat"})", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::store
