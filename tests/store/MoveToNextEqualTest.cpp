#include "store/Connection.h"
#include "store/Dates.h"
#include "store/Recordset.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

using namespace spindrel;
using test::LinkRow;
using test::NeverSearchedText;

namespace {

const QString Searched = QStringLiteral("searched");

// Two recordsets over the same rows: one moved with MoveToNextEqual, one with the MoveNext
// steps it stands for. Both must stand on the same row after every move.
class MoveToNextEqual : public ::testing::Test {
protected:
    test::ProgramFolder folder;
    QString file = folder.file(QStringLiteral("s.mdb"));

    std::shared_ptr<store::Recordset> open() {
        auto connection = std::make_shared<store::Connection>();
        connection->Open(file);
        auto links = std::make_shared<store::Recordset>();
        links->Open(store::Query::Links, connection);
        return links;
    }

    static void stepLikeTheWalk(store::Recordset& links) {
        for (;;) {
            try {
                if (links.Fields(Searched).toDateTime() == store::NeverSearched())
                    return;
            } catch (const Failure&) {
                return; // a field that cannot be read stops the walk as well
            }
            links.MoveNext();
            if (links.Eof())
                return;
        }
    }

    static QString where(store::Recordset& links) {
        return links.Eof() ? QStringLiteral("<end>")
                           : links.Fields(QStringLiteral("URL")).toString();
    }
};

} // namespace

TEST_F(MoveToNextEqual, StopsWhereStepByStepWalkingStopsAsRowsChange) {
    test::makeSearchFile(file,
                         {{QStringLiteral("a"), true, 0, QStringLiteral("2020-01-01 00:00:00")},
                          {QStringLiteral("b"), false, 0, QStringLiteral("2020-01-01 00:00:00")},
                          {QStringLiteral("c"), false, 0, NeverSearchedText},
                          {QStringLiteral("d"), false, 0, QStringLiteral("not a date")},
                          {QStringLiteral("e"), false, 0, NeverSearchedText}},
                         {});
    auto fast = open();
    auto slow = open();
    const QVariant never(store::NeverSearched());
    auto moveBoth = [&] {
        fast->MoveToNextEqual(Searched, never);
        stepLikeTheWalk(*slow);
        EXPECT_EQ(where(*fast), where(*slow));
    };

    moveBoth(); // c
    EXPECT_EQ(where(*fast), QStringLiteral("c"));
    // Stamp c as the crawl does, go back to the first row: the next stop is the unreadable d.
    const QDateTime now = QDateTime::currentDateTime();
    fast->Collect(Searched, now);
    fast->MoveFirst();
    slow->Collect(Searched, now);
    slow->MoveFirst();
    moveBoth();
    EXPECT_EQ(where(*fast), QStringLiteral("d"));

    // A row added through the recordset joins the stops at the end.
    fast->Collect(Searched, now);
    fast->AddNew();
    fast->Collect(QStringLiteral("URL"), QStringLiteral("f"));
    fast->Collect(QStringLiteral("relevance"), 0);
    fast->Collect(QStringLiteral("starting"), false);
    fast->Collect(Searched, never);
    fast->Update();
    fast->MoveFirst();
    fast->MoveToNextEqual(Searched, never);
    EXPECT_EQ(where(*fast), QStringLiteral("e"));
    fast->Collect(Searched, now);
    fast->MoveFirst();
    fast->MoveToNextEqual(Searched, never);
    EXPECT_EQ(where(*fast), QStringLiteral("f"));
    fast->Collect(Searched, now);
    fast->MoveFirst();
    fast->MoveToNextEqual(Searched, never);
    EXPECT_TRUE(fast->Eof());
}

TEST_F(MoveToNextEqual, StoresThePendingEditsOfTheRowItLeaves) {
    test::makeSearchFile(file,
                         {{QStringLiteral("a"), true, 0, NeverSearchedText},
                          {QStringLiteral("b"), false, 0, QStringLiteral("2020-01-01 00:00:00")},
                          {QStringLiteral("c"), false, 0, NeverSearchedText}},
                         {});
    auto links = open();
    links->Collect(QStringLiteral("relevance"), 4);
    links->Collect(Searched, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    links->MoveToNextEqual(Searched, QVariant(store::NeverSearched()));
    EXPECT_EQ(where(*links), QStringLiteral("c"));
    const auto rows = test::readLinks(file);
    EXPECT_EQ(rows[0].relevance, 4);
    EXPECT_EQ(rows[0].searched, QStringLiteral("2025-03-04 05:06:07"));
}

// The walk's index must hold exactly the rows whose stamp stops the walk: a row it left out would
// be stepped over, a row it held in excess is checked and passed.
TEST_F(MoveToNextEqual, StopsAtEveryStampThatCannotBeReadAndAtNoOther) {
    const char* stamps[] = {
        "2020-01-01 00:00:00", "2024-02-30 00:00:00",
        "2024-02-29 23:59:59", "2023-02-29 12:00:00",
        "2000-02-29 00:00:00", "2100-02-29 00:00:00",
        "0000-01-01 00:00:00", "0001-01-01 00:00:00",
        "2024-13-01 00:00:00", "2024-04-31 00:00:00",
        "2024-01-01 24:00:00", "2024-01-01 23:60:00",
        "2024-01-01 23:59:60", "2024-01-01 00:00:00 ",
        "2024-01-01T00:00:00", "1900-01-01 00:00:01",
        "yesterday",           "",
        "9999-12-31 23:59:59",
    };
    std::vector<LinkRow> rows;
    for (const char* stamp : stamps)
        rows.push_back({QString::fromLatin1(stamp), false, 0, QString::fromLatin1(stamp)});
    rows.push_back({QStringLiteral("never"), false, 0, NeverSearchedText});
    rows.push_back({QStringLiteral("last"), false, 0, QStringLiteral("2020-01-01 00:00:00")});
    test::makeSearchFile(file, rows, {});
    // A number, and a text with a NUL inside, stored by another program.
    test::execSql(file,
                  QStringLiteral("INSERT INTO links VALUES ('number', 0, 0, 20240101); "
                                 "INSERT INTO links VALUES ('nul', 0, 0, "
                                 "CAST(X'323032342D30312D30312030303A30303A303000' AS TEXT))"));

    auto fast = open();
    auto slow = open();
    const QVariant never(store::NeverSearched());
    QStringList fastStops, slowStops;
    fast->MoveFirst();
    const std::int64_t counted = fast->CountNextEqual(Searched, never);
    for (;;) {
        fast->MoveToNextEqual(Searched, never);
        stepLikeTheWalk(*slow);
        ASSERT_EQ(where(*fast), where(*slow));
        if (fast->Eof())
            break;
        fastStops << where(*fast);
        fast->MoveNext();
        slow->MoveNext();
        if (slow->Eof())
            break;
    }
    EXPECT_EQ(fastStops,
              (QStringList{"2024-02-30 00:00:00", "2023-02-29 12:00:00", "2100-02-29 00:00:00",
                           "0000-01-01 00:00:00", "2024-13-01 00:00:00", "2024-04-31 00:00:00",
                           "2024-01-01 24:00:00", "2024-01-01 23:60:00", "2024-01-01 23:59:60",
                           "2024-01-01 00:00:00 ", "2024-01-01T00:00:00", "yesterday", "", "never",
                           "number", "nul"}));
    // The first row is no stop, so the count after it is every stop.
    EXPECT_EQ(counted, fastStops.size());
}
