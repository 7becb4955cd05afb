/*
 * Checks how a recordset moves over a search's rows, when a changed or new row reaches the file,
 * and which failure code a refused call gives. The usual path is that makeSearchFile writes the
 * rows, query opens a recordset on a connection, and the test moves or edits through it. readLinks
 * then reads the file again independently, so what it finds was really stored. The order of calls
 * matters: Collect only changes the current row, a later move or AddNew stores that change, and a
 * row begun with AddNew is stored by Update.
 */
#include "tests/store/StoreFixture.h"

#include <QFileInfo>

using namespace spindrel;
using spindrel::test::failureOf;
using spindrel::test::LinkRow;

namespace {

class RecordsetTest : public test::StoreFixture {
protected:
    // A link that is neither a starting one nor searched yet, so that a test states only the URL
    // and, where it counts, the relevance.
    static LinkRow link(const char* url, int relevance = 0) {
        return {QString::fromUtf8(url), false, relevance, test::NeverSearchedText};
    }
};

TEST_F(RecordsetTest, ADuplicateLinkIsRefusedAndTheNextNewRowIsStored) {
    test::makeSearchFile(path, {link("http://x/a"), link("http://x/b")}, {});
    // The recordset alone keeps this connection open, as the temporary pointer from connect() ends
    // with the statement.
    auto links = query(connect(), store::Query::Links);
    links->MoveFirst();
    // Stands on the second row, so that a return to it can be told from a reset to the first.
    links->MoveNext();
    const auto before = test::readLinks(path);

    const Failure failure = failureOf([&] { addLink(*links, QStringLiteral("http://x/a")); });
    EXPECT_EQ(failure.code(), DuplicateLinkCode);
    // Pins the number beside the name, so a changed constant is noticed too.
    EXPECT_EQ(failure.code(), -2147217887);
    EXPECT_TRUE(failure.description().contains(QStringLiteral("http://x/a"))) << failure.what();
    EXPECT_EQ(urlsOf(test::readLinks(path)), urlsOf(before));
    EXPECT_EQ(links->Fields(QStringLiteral("URL")).toString(), QStringLiteral("http://x/b"))
        << "the cursor returns to the row current before AddNew";

    // The next AddNew begins a fresh row: nothing of the rejected one is left in it.
    links->AddNew();
    // An invalid value means that the field was not set at all, which is different from an empty
    // text or 0.
    EXPECT_FALSE(links->Fields(QStringLiteral("URL")).isValid());
    EXPECT_FALSE(links->Fields(QStringLiteral("relevance")).isValid());
    links->Collect(QStringLiteral("URL"), QStringLiteral("http://x/A")); // letter case counts
    links->Collect(QStringLiteral("relevance"), 0);
    links->Collect(QStringLiteral("starting"), false);
    links->Collect(QStringLiteral("searched"), store::NeverSearched());
    links->Update();
    EXPECT_EQ(links->Fields(QStringLiteral("URL")).toString(), QStringLiteral("http://x/A"));
    EXPECT_EQ(urlsOf(test::readLinks(path)),
              (QStringList{QStringLiteral("http://x/a"), QStringLiteral("http://x/b"),
                           QStringLiteral("http://x/A")}));
}

TEST_F(RecordsetTest, AStoredRowIsSeenAtOnceByAnotherConnection) {
    test::makeSearchFile(path, {}, {});
    auto connection = connect();
    auto links = query(connection, store::Query::Links);
    links->AddNew();
    links->Collect(QStringLiteral("URL"), QStringLiteral("http://start/"));
    links->Collect(QStringLiteral("starting"), true);
    links->Collect(QStringLiteral("relevance"), 0);
    links->Collect(QStringLiteral("searched"), store::NeverSearched());
    // No transaction is open, so Update alone has to make the row visible to others.
    links->Update();

    // readLinks opens its own connection while this one is still open.
    const auto rows = test::readLinks(path);
    // Stops the test here when the count is wrong, since rows[0] must exist for the checks that
    // follow.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, QStringLiteral("http://start/"));
    EXPECT_TRUE(rows[0].starting);
    EXPECT_EQ(rows[0].relevance, 0);
    EXPECT_EQ(rows[0].searched, test::NeverSearchedText);
}

TEST_F(RecordsetTest, NeverSearchedReadsBackEqualAndAStampDoesNot) {
    test::makeSearchFile(path, {link("http://x/old")}, {});
    // The rows now stand as old, one-second and, after addLink below, new. The indexes 0 and 2 and
    // the two MoveNext calls further down rest on that order.
    test::addLinks(path, {{QStringLiteral("http://x/one-second"), false, 0,
                           QStringLiteral("1900-01-01 00:00:01")}});
    auto connection = connect();
    {
        auto links = query(connection, store::Query::Links);
        addLink(*links, QStringLiteral("http://x/new"));
        // Read from the row just added; the check after MoveFirst covers a row that makeSearchFile
        // wrote instead.
        EXPECT_EQ(links->Fields(QStringLiteral("searched")).toDateTime(), store::NeverSearched());
        links->MoveFirst();
        EXPECT_EQ(links->Fields(QStringLiteral("searched")).toDateTime(), store::NeverSearched());
        // The 123 milliseconds are there to be lost: 07:08:09.123 is stored as 07:08:09.
        links->Collect(QStringLiteral("searched"),
                       QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123)));
        // Stores the edited stamp as it leaves the first row, then stands on the one-second row.
        links->MoveNext();
        EXPECT_NE(links->Fields(QStringLiteral("searched")).toDateTime(), store::NeverSearched())
            << "a time of day on 1 January 1900 is not NeverSearched";
    }
    EXPECT_EQ(test::readLinks(path)[0].searched, QStringLiteral("2024-05-06 07:08:09"));
    EXPECT_EQ(test::readLinks(path)[2].searched, test::NeverSearchedText);

    // A second recordset has to take its values from the file, not from anything the first one
    // held.
    auto links = query(connection, store::Query::Links);
    links->MoveFirst();
    const QDateTime stamp = links->Fields(QStringLiteral("searched")).toDateTime();
    EXPECT_NE(stamp, store::NeverSearched());
    EXPECT_EQ(stamp, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    links->MoveNext();
    links->MoveNext();
    EXPECT_EQ(links->Fields(QStringLiteral("searched")).toDateTime(), store::NeverSearched());
}

TEST_F(RecordsetTest, AStoredDateThatCannotBeReadFailsOnlyItsRead) {
    test::makeSearchFile(
        path, {{QStringLiteral("http://x/odd"), false, 0, QStringLiteral("yesterday")}}, {});
    auto links = query(connect(), store::Query::Links);
    links->MoveFirst();
    // The text is converted only when the field is asked for, so opening the query and moving to
    // the row both succeed before this.
    const Failure failure = failureOf([&] { links->Fields(QStringLiteral("searched")); });
    EXPECT_EQ(failure.code(), TypeMismatchCode);
    EXPECT_TRUE(failure.description().contains(QStringLiteral("yesterday"))) << failure.what();
    // The failed read leaves the recordset usable: the cursor is still on the row and its other
    // fields can be read.
    EXPECT_EQ(links->Fields(QStringLiteral("URL")).toString(), QStringLiteral("http://x/odd"));
}

TEST_F(RecordsetTest, RowsAddedThroughTheRecordsetJoinItsWalk) {
    test::makeSearchFile(path, {link("http://x/1"), link("http://x/2")}, {});
    auto links = query(connect(), store::Query::Links);
    links->MoveFirst();
    // The cursor is on the first of two rows here, yet the added rows belong at the end of the
    // walk and not after the current row.
    addLink(*links, QStringLiteral("http://x/3"));
    addLink(*links, QStringLiteral("http://x/4"));
    EXPECT_EQ(walk(*links),
              (QStringList{QStringLiteral("http://x/1"), QStringLiteral("http://x/2"),
                           QStringLiteral("http://x/3"), QStringLiteral("http://x/4")}));
    EXPECT_TRUE(links->Eof());
}

TEST_F(RecordsetTest, TheReportQueryGivesRelevantRowsLowestFirstInInsertionOrderAmongEquals) {
    // Six rows give four, as 0 and -2 drop out. The two rows of relevance 3 keep their stored
    // order, while one and two are stored after three-a and still come before it.
    test::makeSearchFile(path,
                         {link("http://x/three-a", 3), link("http://x/zero", 0),
                          link("http://x/negative", -2), link("http://x/one", 1),
                          link("http://x/three-b", 3), link("http://x/two", 2)},
                         {});
    auto links = query(connect(), store::Query::RelevantLinks);
    EXPECT_EQ(
        walk(*links),
        (QStringList{QStringLiteral("http://x/one"), QStringLiteral("http://x/two"),
                     QStringLiteral("http://x/three-a"), QStringLiteral("http://x/three-b")}));
}

TEST_F(RecordsetTest, TheReportQueryOnASearchWithoutRelevantRowsIsAtItsEndAtOnce) {
    test::makeSearchFile(path, {link("http://x/a"), link("http://x/b", -1)}, {});
    auto links = query(connect(), store::Query::RelevantLinks);
    // Holds straight after Open, with no MoveFirst, so a caller can test for an empty result
    // first.
    EXPECT_TRUE(links->Eof());
    EXPECT_EQ(failureOf([&] { links->Fields(QStringLiteral("URL")); }).code(), NoCurrentRowCode);
    EXPECT_EQ(failureOf([&] { links->Collect(QStringLiteral("relevance"), 1); }).code(),
              NoCurrentRowCode);
    // Moving on from the end is a failure and not a silent stay, which is why a loop must ask Eof
    // before each step, as walk does.
    EXPECT_EQ(failureOf([&] { links->MoveNext(); }).code(), NoCurrentRowCode);
}

TEST_F(RecordsetTest, ARecordsetThatIsNotOpenRefusesEveryOperation) {
    store::Recordset closed;
    // The calls run in turn on the same object, so each one also shows that the refused calls
    // before it did not open it.
    const std::function<void()> operations[] = {
        [&] { closed.Eof(); },
        [&] { closed.MoveFirst(); },
        [&] { closed.MoveNext(); },
        [&] { closed.Fields(QStringLiteral("URL")); },
        [&] { closed.Collect(QStringLiteral("URL"), QStringLiteral("x")); },
        [&] { closed.AddNew(); },
        [&] { closed.Update(); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(failureOf(operation).code(), ObjectClosedCode);

    // Neither a connection that never opened nor none at all opens it.
    auto notOpen = std::make_shared<store::Connection>();
    EXPECT_EQ(failureOf([&] { closed.Open(store::Query::Links, notOpen); }).code(),
              ObjectClosedCode);
    EXPECT_EQ(failureOf([&] { closed.Open(store::Query::Links, nullptr); }).code(),
              ObjectClosedCode);
    // A failed Open leaves the recordset closed, not half open.
    EXPECT_EQ(failureOf([&] { closed.Eof(); }).code(), ObjectClosedCode);
}

TEST_F(RecordsetTest, FieldNamesIgnoreLetterCaseAndUnknownNamesFail) {
    test::makeSearchFile(path, {{QStringLiteral("http://x/s"), true, 4, test::NeverSearchedText}},
                         {{QStringLiteral("fish"), 9}});
    auto connection = connect();
    auto links = query(connection, store::Query::Links);
    // No MoveFirst is needed: Open already stands on the first row.
    EXPECT_EQ(links->Fields(QStringLiteral("url")).toString(), QStringLiteral("http://x/s"));
    EXPECT_EQ(links->Fields(QStringLiteral("Starting")).toBool(), true);
    EXPECT_EQ(links->Fields(QStringLiteral("RELEVANCE")).toInt(), 4);
    // keyword is a field of the Keywords query, so names are looked up only among the fields of
    // the query that is open.
    EXPECT_EQ(failureOf([&] { links->Fields(QStringLiteral("keyword")); }).code(),
              FieldNotFoundCode);
    // Opened while links is still open: one connection serves both recordsets.
    auto keywords = query(connection, store::Query::Keywords);
    EXPECT_EQ(keywords->Fields(QStringLiteral("Keyword")).toString(), QStringLiteral("fish"));
    EXPECT_EQ(keywords->Fields(QStringLiteral("importance")).toInt(), 9);
}

TEST_F(RecordsetTest, ReleasingTheConnectionAndThenTheRecordsetClosesTheFileLast) {
    test::makeSearchFile(path, {link("http://x/a")}, {});
    // SQLite removes the -wal file when the last connection closes, so its presence serves below
    // as the sign that the search is still open.
    const QString wal = path + QStringLiteral("-wal");
    auto connection = connect();
    auto links = std::make_unique<store::Recordset>();
    links->Open(store::Query::Links, connection);
    links->MoveFirst();
    // Left unsaved on purpose. The AddNew inside addLink has to store it after the test has let go
    // of its connection, and relevance 5 is looked for at the end.
    links->Collect(QStringLiteral("relevance"), 5);

    // Drops only the test's own share of the connection; the recordset holds another.
    connection.reset();
    EXPECT_TRUE(QFileInfo::exists(wal)) << "the recordset keeps the file open";
    addLink(*links, QStringLiteral("http://x/b"));

    links.reset();
    EXPECT_FALSE(QFileInfo::exists(wal)) << "the last release closes the file";
    const auto rows = test::readLinks(path);
    // Both rows must be there before they are indexed: the edited one and the one added after the
    // connection was released.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].relevance, 5);
    EXPECT_EQ(rows[1].url, QStringLiteral("http://x/b"));
}

} // namespace
