/*
 * Checks how the number at the start of a text is read, first by calling store::leadingNumber
 * alone, then through a keyword's importance, written with Collect and stored with Update. The
 * first two tests settle what counts as a number and what comes back when there is none. The last
 * one sends such values through a recordset, where they are rounded, held to a range or refused,
 * and compares the result in that recordset, in the file and in a second recordset.
 */
#include "store/LeadingNumber.h"
#include "tests/store/StoreFixture.h"

#include <cmath>
#include <optional>

using namespace spindrel;
using spindrel::test::failureOf;

namespace {

struct NumberCase {
    const char* text;
    std::optional<double> value;
};

TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
    // White space is skipped even between digits, so " 1 0" reads as 10. Reading ends where the
    // number cannot go on: "1.2.3" gives 1.2, and an exponent without digits is left out, so "1e+"
    // gives 1. The digits after &O must be octal, hence no value for "&O8".
    const NumberCase cases[] = {
        {"7", 7},
        {" 1 0", 10},
        {"\t7\n", 7},
        {"+5", 5},
        {"-3", -3},
        {"7.5", 7.5},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"12abc", 12},
        {"5:extra", 5},
        {"1e2", 100},
        {"1 e 2", 100},
        {"2.5E-1", 0.25},
        {"1e", 1},
        {"1e+", 1},
        {"&HA", 10},
        {"&hff", 255},
        {"&O17", 15},
        {"&O8", std::nullopt},
        {"&H", std::nullopt},
        {"&", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"x7", std::nullopt},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(store::leadingNumber(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST(LeadingNumber, HugeExponentsGiveInfinityAndTinyOnesZero) {
    EXPECT_EQ(store::leadingNumber(QStringLiteral("1e999")), HUGE_VAL);
    EXPECT_EQ(store::leadingNumber(QStringLiteral("-1e999")), -HUGE_VAL);
    EXPECT_EQ(store::leadingNumber(QStringLiteral("1e-999")), 0.0);
}

struct ImportanceCase {
    QVariant written;
    int stored;  // when failure is 0
    int failure; // the Failure code of the write, or 0
};

class Importance : public test::StoreFixture {};

TEST_F(Importance, IsStoredFromTheEntrysTextAsARoundedLeadingNumber) {
    // Halves go to the even neighbour: 7.5 becomes 8, but 6.5 becomes 6 and the plain number 2.5
    // becomes 2. Outside -32768 to 32767 the write is an overflow, while a text with no leading
    // number is a type mismatch.
    const ImportanceCase cases[] = {
        {QStringLiteral("7"), 7, 0},
        {QStringLiteral(" 1 0"), 10, 0},
        {QStringLiteral("7.5"), 8, 0},
        {QStringLiteral("6.5"), 6, 0},
        {QStringLiteral("-6.5"), -6, 0},
        {QStringLiteral("6.51"), 7, 0},
        {QStringLiteral("&HA"), 10, 0},
        {QStringLiteral("5 stars"), 5, 0},
        {QStringLiteral("32767"), 32767, 0},
        {QStringLiteral("-32768"), -32768, 0},
        {7, 7, 0},
        {2.5, 2, 0},
        {QStringLiteral("abc"), 0, TypeMismatchCode},
        {QStringLiteral(""), 0, TypeMismatchCode},
        {QStringLiteral("40000"), 0, OverflowCode},
        {QStringLiteral("-32769"), 0, OverflowCode},
        {QStringLiteral("1e999"), 0, OverflowCode},
        {40000, 0, OverflowCode},
    };
    test::makeSearchFile(path, {}, {});
    auto keywords = query(connect(), store::Query::Keywords);
    std::vector<int> expected;
    for (const ImportanceCase& c : cases) {
        SCOPED_TRACE(c.written.toString().toStdString());
        keywords->AddNew();
        // All rows share one keyword, so the lists compared below rest on importance and row
        // order.
        keywords->Collect(QStringLiteral("keyword"), QStringLiteral("k"));
        if (c.failure) {
            const Failure failure =
                failureOf([&] { keywords->Collect(QStringLiteral("importance"), c.written); });
            EXPECT_EQ(failure.code(), c.failure);
            EXPECT_TRUE(failure.description().contains(u'"' + c.written.toString() + u'"'))
                << failure.what();
            // The row cannot be stored without an importance.
            EXPECT_NE(failureOf([&] { keywords->Update(); }).code(), 0);
            continue;
        }
        keywords->Collect(QStringLiteral("importance"), c.written);
        keywords->Update();
        EXPECT_EQ(keywords->Fields(QStringLiteral("importance")).toInt(), c.stored);
        // A refused case adds nothing here, so the comparisons below also fail if its row reaches
        // the file.
        expected.push_back(c.stored);
    }

    std::vector<int> stored;
    for (const test::KeywordRow& row : test::readKeywords(path))
        stored.push_back(row.importance);
    EXPECT_EQ(stored, expected);

    // Read back through a fresh recordset as the crawl loads the keywords.
    auto reread = query(connect(), store::Query::Keywords);
    std::vector<int> read;
    for (reread->MoveFirst(); !reread->Eof(); reread->MoveNext())
        read.push_back(reread->Fields(QStringLiteral("importance")).toInt());
    EXPECT_EQ(read, expected);
}

} // namespace
