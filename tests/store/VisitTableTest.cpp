/*
 * Checks that a visit record's keyword counts survive a trip through the visit table. One
 * connection adds the table and writes the record, and a second, opened only to read, gives it
 * back for comparison in order.
 */
#include "store/VisitTable.h"

#include "tests/store/StoreFixture.h"

#include <QJsonDocument>

namespace spindrel::store {
namespace {

using test::openAs;
using test::StoreFixture;

class VisitTableTest : public StoreFixture {};

// The counts are kept as text the program writes itself: every keyword a user may type must
// read back as typed, whatever it holds.
TEST_F(VisitTableTest, KeywordCountsReadBackAsWritten) {
    // These cover quotes, backslashes, control characters, text beyond ASCII, a character that
    // takes two UTF-16 units, and a keyword that itself looks like markup and JSON.
    const std::vector<QString> keywords = {
        QStringLiteral("plain"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("back\\slash"),
        QStringLiteral("line\nbreak\r\ttab"),
        QString(QChar(u'\x01')) + QStringLiteral("bell") + QChar(u'\x1f'),
        QStringLiteral("Grüße 東京 \U0001F600"),
        QStringLiteral("</script>{\"count\":9}"),
        QString(),
    };
    VisitRecord record;
    record.url = QStringLiteral("http://127.0.0.1/a");
    record.visited = QDateTime(QDate(2026, 12, 25), QTime(9, 30, 0));
    record.outcome = QString::fromLatin1(ScoredOutcome);
    record.relevance = 7;
    // The counts run 0, 3, 6 up to 21, so a swapped pair shows, and a count of 0 must be kept too.
    for (std::size_t i = 0; i < keywords.size(); ++i)
        record.counts.push_back(KeywordCount{keywords[i], std::int32_t(i * 3)});

    test::makeSearchFile(path, {}, {});
    {
        auto connection = connect();
        AddVisitTable(*connection);
        WriteVisitRecord(*connection, record);
    }
    auto connection = openAs(OpenMode::Read, path);
    const std::vector<VisitRecord> records = ReadVisitRecords(*connection);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].counts.size(), keywords.size());
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        EXPECT_EQ(records[0].counts[i].keyword, keywords[i]) << i;
        EXPECT_EQ(records[0].counts[i].count, std::int32_t(i * 3)) << i;
    }
}

} // namespace
} // namespace spindrel::store
