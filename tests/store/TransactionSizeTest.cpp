// Transactions of every size reach the file whole at their commit and not before: from a few
// frames of the journal to more than the engine's page cache holds, whose pages the engine
// writes to the journal and reads back before the commit.
#include "tests/store/StoreFixture.h"

#include <ostream>

namespace spindrel::test {
namespace {

struct TransactionSize {
    const char* name;
    int rows;
    friend void PrintTo(const TransactionSize& size, std::ostream* out) { *out << size.name; }
};

class Transactions : public StoreFixture, public ::testing::WithParamInterface<TransactionSize> {};

TEST_P(Transactions, AreSeenWholeByAnotherConnectionAtTheirCommitAndNotBefore) {
    makeSearchFile(path, {{QStringLiteral("http://h/start"), true, 0, NeverSearchedText}}, {});
    const int rows = GetParam().rows;
    auto connection = connect();
    auto links = query(connection, store::Query::Links);
    for (int round = 1; round <= 2; ++round) {
        connection->BeginTrans();
        for (int i = 0; i < rows; ++i)
            addLink(*links, QStringLiteral("http://h/%1/%2").arg(round).arg(i));
        // Read back through the same connection before the commit, the journal included.
        EXPECT_EQ(walk(*links).size(), 1 + round * rows);
        EXPECT_EQ(readLinks(path).size(), std::size_t(1 + (round - 1) * rows));
        connection->CommitTrans();
        const std::vector<LinkRow> stored = readLinks(path);
        ASSERT_EQ(stored.size(), std::size_t(1 + round * rows));
        EXPECT_EQ(stored.back().url, QStringLiteral("http://h/%1/%2").arg(round).arg(rows - 1));
    }
    links.reset();
    connection.reset();
    EXPECT_EQ(readLinks(path).size(), std::size_t(1 + 2 * rows));
    execSql(path, QStringLiteral("PRAGMA integrity_check"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Transactions,
                         ::testing::Values(TransactionSize{"OneRow", 1},
                                           TransactionSize{"SomeFramesOver128KiB", 3000},
                                           TransactionSize{"MoreThanThePageCache", 60000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
