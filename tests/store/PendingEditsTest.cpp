/*
 * Checks when edits made to a recordset's row with Collect reach the file, and what is left when
 * the engine refuses them. Edits wait on the current row until it is left, a new row begins,
 * Update is called or the recordset is released. The tests therefore edit through a recordset but
 * read the file separately with readLinks. Triggers that abort an update or an insert supply the
 * refusals, after which the cursor must still stand on a stored row.
 */
#include "tests/store/StoreFixture.h"

#include <functional>

using namespace spindrel;
using spindrel::test::failureOf;
using spindrel::test::LinkRow;

namespace {

class PendingEdits : public test::StoreFixture {
protected:
    const QDateTime stamp{QDate(2024, 5, 6), QTime(7, 8, 9)};
    // The same moment as stamp, in the form the file holds it; the two must be changed together.
    const QString stampText = QStringLiteral("2024-05-06 07:08:09");

    // Two rows are needed: one to edit, and another that shows whether an edit strayed.
    void SetUp() override {
        test::makeSearchFile(path,
                             {{QStringLiteral("http://x/1"), true, 0, test::NeverSearchedText},
                              {QStringLiteral("http://x/2"), false, 0, test::NeverSearchedText}},
                             {});
    }

    // Writes the stamp and the relevance to the first row, as the crawl and the page visit do.
    void visitFirstRow(store::Recordset& links) {
        links.MoveFirst();
        links.Collect(QStringLiteral("searched"), stamp);
        links.Collect(QStringLiteral("relevance"), 12);
    }
};

struct LeavingTheRow {
    const char* name;
    // Takes the owning pointer by reference so that the release case can reset it; after that case
    // links is null.
    std::function<void(std::unique_ptr<store::Recordset>&)> leave;
};

TEST_F(PendingEdits, AreStoredWhenTheCursorLeavesTheRowOrANewRowBegins) {
    const LeavingTheRow ways[] = {
        {"MoveFirst", [](auto& links) { links->MoveFirst(); }},
        {"MoveNext", [](auto& links) { links->MoveNext(); }},
        {"AddNew", [](auto& links) { links->AddNew(); }},
        {"Update", [](auto& links) { links->Update(); }},
        {"release", [](auto& links) { links.reset(); }},
    };
    // The connection is held here for the whole loop, so in the release case it is the end of the
    // recordset that stores the edits, not the closing of the connection.
    auto connection = connect();
    for (const LeavingTheRow& way : ways) {
        SCOPED_TRACE(way.name);
        // Puts both rows back to their starting values before the recordset is opened. Without
        // this the stamp stored by one way would still be there for the next, and the check that
        // an edit waits would fail.
        test::execSql(path, QStringLiteral("UPDATE links SET relevance = 0, searched = '%1'")
                                .arg(test::NeverSearchedText));
        auto links = query(connection, store::Query::Links);
        visitFirstRow(*links);
        EXPECT_EQ(test::readLinks(path)[0].searched, test::NeverSearchedText)
            << "an edit waits until the row is left";

        way.leave(links);
        const auto rows = test::readLinks(path);
        EXPECT_EQ(rows[0].searched, stampText);
        EXPECT_EQ(rows[0].relevance, 12);
        // The second row is where MoveNext arrives, so its old values show that the edits went to
        // the row being left.
        EXPECT_EQ(rows[1].searched, test::NeverSearchedText);
        EXPECT_EQ(rows[1].relevance, 0);
    }
}

TEST_F(PendingEdits, ThatCannotBeStoredAreDroppedAndTheCursorStays) {
    // Installed after SetUp has written the rows, so they exist but any later update of them fails
    // with this text.
    test::execSql(path, QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON links "
                                       "BEGIN SELECT RAISE(ABORT, 'links are frozen'); END;"));
    const LeavingTheRow ways[] = {
        {"MoveFirst", [](auto& links) { links->MoveFirst(); }},
        {"MoveNext", [](auto& links) { links->MoveNext(); }},
        {"AddNew", [](auto& links) { links->AddNew(); }},
    };
    auto connection = connect();
    for (const LeavingTheRow& way : ways) {
        SCOPED_TRACE(way.name);
        auto links = query(connection, store::Query::Links);
        links->MoveFirst();
        links->MoveNext();
        links->Collect(QStringLiteral("searched"), stamp);
        links->Collect(QStringLiteral("relevance"), 12);

        const Failure failure = failureOf([&] { way.leave(links); });
        EXPECT_EQ(failure.code(), EngineFailureCode);
        EXPECT_TRUE(failure.description().contains(QStringLiteral("links are frozen")))
            << failure.what();
        EXPECT_TRUE(failure.description().contains(path)) << failure.what();
        EXPECT_EQ(links->Fields(QStringLiteral("URL")).toString(), QStringLiteral("http://x/2"));
        // The fields read as stored again: the relevance is back from 12 to 0, so the dropped
        // edits are not shown as if they had been kept.
        EXPECT_EQ(links->Fields(QStringLiteral("searched")).toDateTime(), store::NeverSearched());
        EXPECT_EQ(links->Fields(QStringLiteral("relevance")).toInt(), 0);

        // Nothing is left pending, so the walk goes on: the crawl cannot stall on this row.
        links->MoveNext();
        EXPECT_TRUE(links->Eof());
    }
    for (const LinkRow& row : test::readLinks(path))
        EXPECT_EQ(row.searched, test::NeverSearchedText);
}

TEST_F(PendingEdits, ARowThatCannotBeInsertedIsDroppedWithTheEnginesReason) {
    test::execSql(path, QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON links "
                                       "BEGIN SELECT RAISE(ABORT, 'the search is full'); END;"));
    auto links = query(connect(), store::Query::Links);
    // Gives the cursor a known row to come back to when the insert is refused.
    links->MoveFirst();
    const Failure failure = failureOf([&] { addLink(*links, QStringLiteral("http://x/3")); });
    EXPECT_EQ(failure.code(), EngineFailureCode);
    EXPECT_TRUE(failure.description().contains(QStringLiteral("the search is full")))
        << failure.what();
    EXPECT_EQ(links->Fields(QStringLiteral("URL")).toString(), QStringLiteral("http://x/1"));
    // The refused row must be missing from the recordset's own walk too, not just from the file.
    EXPECT_EQ(walk(*links),
              (QStringList{QStringLiteral("http://x/1"), QStringLiteral("http://x/2")}));
}

TEST_F(PendingEdits, AMoveDuringAddNewStoresTheNewRow) {
    auto links = query(connect(), store::Query::Links);
    links->AddNew();
    links->Collect(QStringLiteral("URL"), QStringLiteral("http://x/3"));
    links->Collect(QStringLiteral("relevance"), 0);
    links->Collect(QStringLiteral("starting"), false);
    links->Collect(QStringLiteral("searched"), store::NeverSearched());
    // No Update is called: this move has to store the new row first and then go to the first one.
    // All four fields are filled in above, so the row is complete by then.
    links->MoveFirst();
    EXPECT_EQ(urlsOf(test::readLinks(path)),
              (QStringList{QStringLiteral("http://x/1"), QStringLiteral("http://x/2"),
                           QStringLiteral("http://x/3")}));
    EXPECT_EQ(links->Fields(QStringLiteral("URL")).toString(), QStringLiteral("http://x/1"));
}

} // namespace
