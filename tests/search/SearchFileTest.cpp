// The owner of an open search: its keywords, its walk, its visits, and a search that is not open.
#include "search/SearchFile.h"

#include "failure/Failure.h"
#include "store/Connection.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <ostream>

namespace spindrel::search {
// GoogleTest shows a keyword that differs by its text and importance.
void PrintTo(const Keyword& keyword, std::ostream* out) {
    *out << '{' << keyword.text.toStdString() << ", " << keyword.importance << '}';
}
// Declared in Keyword's own namespace so that argument-dependent lookup finds it when EXPECT_EQ
// compares whole vectors of keywords.
bool operator==(const Keyword& a, const Keyword& b) {
    return a.text == b.text && a.importance == b.importance;
}
} // namespace spindrel::search

namespace spindrel::test {
namespace {

using search::Keyword;

// Gives each test its own folder and the path of a search file in it, which the test fills before
// opening.
class SearchFileTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    // Built from folder, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    QString path = folder.file(QStringLiteral("owned.mdb"));

    // The file is returned by value and still open; the caller owns it from then on. A search has
    // to exist at path first, since opening a missing one throws.
    search::SearchFile opened() {
        search::SearchFile file;
        file.open(path, store::OpenMode::Write);
        return file;
    }

    // openKeywords has to come first: without it keywords() does not throw but gives a single
    // empty keyword, which could be mistaken for a result.
    std::vector<Keyword> keywordsOf(search::SearchFile& file) {
        file.openKeywords();
        return file.keywords();
    }
};

// "zebra" is stored before "apple" so that sorting by text would be noticed, and the importance of
// -2 shows that negative values pass through unchanged.
TEST_F(SearchFileTest, GivesTheKeywordsInStoredOrder) {
    makeSearchFile(path, {}, {{QStringLiteral("zebra"), 3}, {QStringLiteral("apple"), -2}});
    search::SearchFile file = opened();
    EXPECT_EQ(keywordsOf(file),
              (std::vector<Keyword>{{QStringLiteral("zebra"), 3}, {QStringLiteral("apple"), -2}}));
}

// Callers get one keyword with empty text and importance 0 rather than an empty list, the same
// answer a search that is not open gives.
TEST_F(SearchFileTest, AKeywordsTableWithoutRowsGivesOneEmptyKeyword) {
    makeSearchFile(path, {}, {});
    search::SearchFile file = opened();
    EXPECT_EQ(keywordsOf(file), (std::vector<Keyword>{{QString(), 0}}));
}

TEST_F(SearchFileTest, AnImportanceThatCannotBeReadIsZeroAndTheKeywordStays) {
    makeSearchFile(path, {}, {{QStringLiteral("a"), 4}, {QStringLiteral("b"), 6}});
    // SQLite keeps a text that is no number as text even in a numeric column, so a file can really
    // hold this. The row "b" behind it shows that reading goes on after the bad value.
    execSql(path, QStringLiteral("UPDATE keywords SET importance = 'many' WHERE keyword = 'a'"));
    search::SearchFile file = opened();
    EXPECT_EQ(keywordsOf(file),
              (std::vector<Keyword>{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 6}}));
}

TEST_F(SearchFileTest, TheWalkStepsOverVisitedLinksAndKnowsTheNextUnvisitedOnes) {
    const QString visited = QStringLiteral("2024-01-02 03:04:05");
    makeSearchFile(path,
                   {{QStringLiteral("http://h/0"), true, 0, visited},
                    {QStringLiteral("http://h/1"), false, 0, NeverSearchedText},
                    {QStringLiteral("http://h/2"), false, 0, visited},
                    {QStringLiteral("http://h/3"), false, 0, NeverSearchedText},
                    {QStringLiteral("http://h/4"), false, 0, NeverSearchedText}},
                   {});
    search::SearchFile file = opened();
    file.openWalk();
    // openWalk stands on the first link whether visited or not, so a caller has to test the
    // current link before treating it as work to do.
    EXPECT_FALSE(file.currentIsUnvisited());
    file.toNextUnvisited();
    EXPECT_EQ(file.currentUrl(), QStringLiteral("http://h/1"));
    // The link the walk stands on, h/1, is left out and visited h/2 is passed over. Asking for 5
    // when two remain gives those two.
    EXPECT_EQ(file.nextUnvisitedUrls(5),
              (std::vector<QString>{QStringLiteral("http://h/3"), QStringLiteral("http://h/4")}));
    EXPECT_EQ(file.nextUnvisitedUrls(1), (std::vector<QString>{QStringLiteral("http://h/3")}));
    // The look ahead has not moved the walk: these three steps lead to h/3, to h/4 and then past
    // the last link.
    file.toNextUnvisited();
    file.toNextUnvisited();
    file.toNextUnvisited();
    EXPECT_TRUE(file.atEnd());
}

// A stamp that cannot be read stops the walk as an unvisited link does; the next step goes on
// past it, whatever the row it stands on.
TEST_F(SearchFileTest, TheWalkStepsPastTheLinkItStandsOnEvenWhenItsStampCannotBeRead) {
    const QString visited = QStringLiteral("2024-01-02 03:04:05");
    // The stamp "soon" is no date. The walk stops at h/1 because of it, and from there passes
    // visited h/2 to reach h/3.
    makeSearchFile(path,
                   {{QStringLiteral("http://h/0"), true, 0, visited},
                    {QStringLiteral("http://h/1"), false, 0, QStringLiteral("soon")},
                    {QStringLiteral("http://h/2"), false, 0, visited},
                    {QStringLiteral("http://h/3"), false, 0, NeverSearchedText},
                    {QStringLiteral("http://h/4"), false, 0, NeverSearchedText}},
                   {});
    search::SearchFile file = opened();
    file.openWalk();
    file.toNextUnvisited();
    EXPECT_EQ(file.currentUrl(), QStringLiteral("http://h/1"));
    file.toNextUnvisited();
    EXPECT_EQ(file.currentUrl(), QStringLiteral("http://h/3"));
    file.toNextUnvisited();
    EXPECT_EQ(file.currentUrl(), QStringLiteral("http://h/4"));
    file.toNextUnvisited();
    EXPECT_TRUE(file.atEnd());
    // Stepping on from the end throws instead of staying there, so a loop has to ask atEnd before
    // each step.
    EXPECT_THROW(file.toNextUnvisited(), Failure);
}

TEST_F(SearchFileTest, AFoundLinkIsAddedOnceAndAVisitGivenUpLeavesTheFileAsItWas) {
    makeSearchFile(path, {{QStringLiteral("http://h/start"), true, 2, NeverSearchedText}}, {});
    {
        search::SearchFile file = opened();
        file.openWalk();
        // From here to rollbackVisit the stamp, the relevance and the new link form one unit that
        // is stored or dropped as a whole.
        file.beginVisit();
        file.stampCurrent(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        file.setCurrentRelevance(9);
        EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/new")), search::FoundLink::Added);
        // The second offer is recognised although the first has not been committed; links added
        // within the visit count as known.
        EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/new")), search::FoundLink::Duplicate);
        EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/start")),
                  search::FoundLink::Duplicate);
        file.rollbackVisit();
    }
    // The scope above has ended, so this reads what the file holds after its owner is gone: one
    // row, with relevance 2 and its first stamp.
    const std::vector<LinkRow> rows = readLinks(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].relevance, 2);
    EXPECT_EQ(rows[0].searched, NeverSearchedText);

    {
        search::SearchFile file = opened();
        file.openWalk();
        file.beginVisit();
        file.setCurrentRelevance(9);
        file.addFoundLink(QStringLiteral("http://h/new"));
        // The walk leaves the edited link before the commit; the relevance of 9 set on that link
        // still has to reach the file.
        file.toFirstLink();
        file.commitVisit();
    }
    const std::vector<LinkRow> kept = readLinks(path);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].relevance, 9);
    EXPECT_EQ(kept[1].url, QStringLiteral("http://h/new"));
    // A link found on a page is stored as not starting and not yet searched, which makes it work
    // for the walk later on.
    EXPECT_FALSE(kept[1].starting);
    EXPECT_EQ(kept[1].searched, NeverSearchedText);
}

// A link that the walk has already met on an earlier page is told a duplicate without a new
// row; the visited page's own edits are stored first all the same, and the walk stays on it.
TEST_F(SearchFileTest, ALinkMetAgainStoresTheVisitedPagesEditsFirstAndKeepsTheWalkOnIt) {
    makeSearchFile(path,
                   {{QStringLiteral("http://h/start"), true, 0, NeverSearchedText},
                    {QStringLiteral("http://h/menu"), false, 0, NeverSearchedText}},
                   {});
    search::SearchFile file = opened();
    file.openWalk();
    // Every step below is stored at once (no visit is begun), so that another connection reads
    // what each one stored.
    file.stampCurrent(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/menu")), search::FoundLink::Duplicate);
    // Going back to the first link and stepping on passes over it, as it is stamped by now, and
    // reaches the menu page that was reported as a duplicate before.
    file.toFirstLink();
    file.toNextUnvisited();
    ASSERT_EQ(file.currentUrl(), QStringLiteral("http://h/menu"));

    // One second later than the first stamp, so the check below can tell this page's stamp from
    // the one given to the starting link.
    file.stampCurrent(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)));
    file.setCurrentRelevance(4);
    // Here the page links to itself: the link offered is the very row that the walk stands on and
    // that has edits waiting.
    EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/menu")), search::FoundLink::Duplicate);
    // Read through a second connection while the file is still open, so it shows only what has
    // really been stored, not edits held in memory.
    const std::vector<LinkRow> rows = readLinks(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].relevance, 4);
    EXPECT_EQ(rows[1].searched, QStringLiteral("2024-05-06 07:08:10"));
    EXPECT_EQ(file.currentUrl(), QStringLiteral("http://h/menu"));
    EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/start")), search::FoundLink::Duplicate);

    // After several duplicates a link that is really new still gets its row, and only once: three
    // rows in all.
    EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/new")), search::FoundLink::Added);
    EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/new")), search::FoundLink::Duplicate);
    const std::vector<LinkRow> after = readLinks(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].url, QStringLiteral("http://h/new"));
}

TEST_F(SearchFileTest, ASearchThatIsNotOpenFailsEveryStepAndStoresNothing) {
    search::SearchFile file;
    // A failed open throws and leaves the object not open, which is the state the rest of the test
    // examines.
    EXPECT_THROW(file.open(folder.file(QStringLiteral("missing.mdb")), store::OpenMode::Read),
                 Failure);
    EXPECT_FALSE(file.isOpen());
    EXPECT_THROW(file.openKeywords(), Failure);
    EXPECT_EQ(file.keywords(), (std::vector<Keyword>{{QString(), 0}}));
    EXPECT_THROW(file.openWalk(), Failure);
    // Wrapped as functions without a result so that each is called on its own; one that does not
    // throw is reported without keeping the others from being tried.
    const std::function<void()> steps[] = {
        [&] { file.atEnd(); },
        [&] { file.toFirstLink(); },
        [&] { file.toNextUnvisited(); },
        [&] { file.currentIsUnvisited(); },
        [&] { file.currentUrl(); },
        [&] { file.stampCurrent(QDateTime::currentDateTime()); },
        [&] { file.setCurrentRelevance(1); },
        [&] { file.nextUnvisitedUrls(3); },
        [&] { file.beginVisit(); },
        [&] { file.reportRows(); },
    };
    for (const auto& step : steps)
        EXPECT_THROW(step(), Failure);
    // Unlike the steps above, this one does not throw on a search that is not open. It answers
    // Added although there is no file to store into, so the answer alone proves no stored row.
    EXPECT_EQ(file.addFoundLink(QStringLiteral("http://h/x")), search::FoundLink::Added);
}

} // namespace
} // namespace spindrel::test

namespace spindrel::test {
namespace {

// Looks the index up by name in SQLite's own schema table. The connection is read-only, so the
// check cannot alter the file it examines.
bool hasWalkIndex(const QString& path) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = "
                       "'links_unvisited'",
                       -1, &statement, nullptr);
    // A count gives one row even when nothing matches, so the value decides: 0 becomes false and 1
    // becomes true.
    const bool found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0);
    // The statement has to be finalized before the close, because sqlite3_close refuses a
    // connection that still has open statements.
    sqlite3_finalize(statement);
    sqlite3_close(raw);
    return found;
}

// A search made before the walk had its index gets it from its first run, and walks the same
// rows in the same order with it and without it; a reader never adds it.
TEST_F(SearchFileTest, ARunIndexesAnOldSearchAndWalksTheSameRows) {
    makeSearchFile(path,
                   {{QStringLiteral("http://h/1"), true, 0, QStringLiteral("2020-01-01 00:00:00")},
                    {QStringLiteral("http://h/2"), false, 0, NeverSearchedText},
                    {QStringLiteral("http://h/3"), false, 0, QStringLiteral("2020-01-01 00:00:00")},
                    {QStringLiteral("http://h/4"), false, 0, QStringLiteral("not a date")},
                    {QStringLiteral("http://h/5"), false, 0, NeverSearchedText}},
                   {});
    // The helper's files come with the index, so removing it gives a search as it was before the
    // walk had one.
    execSql(path, QStringLiteral("DROP INDEX links_unvisited"));
    // Gives a whole walk as one list, the number of unvisited links first and then the URLs in
    // walking order, so a single comparison covers both.
    auto walked = [&](store::OpenMode mode) {
        search::SearchFile file;
        file.open(path, mode);
        file.openWalk();
        file.toFirstLink();
        QStringList urls{QString::number(file.unvisitedFromCurrent())};
        for (; !file.atEnd(); file.toNextUnvisited())
            urls << file.currentUrl();
        return urls;
    };
    // The reader has to go first: the later run adds the index for good, after which there would
    // be no walk without it to compare.
    const QByteArray before = bytesOf(path);
    const QStringList unindexed = walked(store::OpenMode::Read);
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_FALSE(hasWalkIndex(path));
    EXPECT_EQ(walked(store::OpenMode::Run), unindexed);
    EXPECT_TRUE(hasWalkIndex(path));
    // The list starts with h/1, where the walk begins although it is visited, but the count of 3
    // covers only h/2, h/4 and h/5. Spelling it out keeps two equally wrong walks from passing.
    EXPECT_EQ(unindexed,
              (QStringList{"3", "http://h/1", "http://h/2", "http://h/4", "http://h/5"}));
}

} // namespace
} // namespace spindrel::test

namespace spindrel::test {
namespace {

// The report read a row at a time gives what the whole list gives, and a relevance that cannot
// be read fails it before its first row, wherever that row lies in the report's order.
TEST_F(SearchFileTest, TheReportReadRowByRowFailsBeforeItsFirstRowOrGivesEveryRow) {
    struct Case {
        const char* name;
        const char* relevance; // stored by another program for the row "odd"
        bool fails;
    };
    // Quotes inside a value make it SQL text. '7' is a text that reads as a number and passes,
    // 'many' does not, and 4294967296 is 2 to the power of 32.
    const Case cases[] = {
        {"a whole number", "2", false},         {"a fraction", "2.5", false},
        {"a number as text", "'7'", false},     {"a text", "'many'", true},
        {"beyond 32 bits", "4294967296", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeSearchFile(path,
                       {{QStringLiteral("http://h/1"), true, 1, NeverSearchedText},
                        {QStringLiteral("http://h/3"), false, 3, NeverSearchedText},
                        {QStringLiteral("odd"), false, 0, NeverSearchedText}},
                       {});
        // The value is put into the statement without added quotes, so the number cases are stored
        // as numbers and the quoted ones are given as text.
        execSql(path, QStringLiteral("UPDATE links SET relevance = %1 WHERE URL = 'odd'")
                          .arg(QLatin1StringView(c.relevance)));
        search::SearchFile file;
        file.open(path, store::OpenMode::Read);
        QStringList handed;
        bool failed = false;
        try {
            // Each row is recorded as soon as it is handed over, so rows delivered before a
            // failure would remain in the list and be seen below.
            file.forEachReportRow([&](const search::ReportRow& row) {
                handed << row.url + u' ' + QString::number(row.relevance);
            });
        } catch (const Failure&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        if (c.fails) {
            EXPECT_TRUE(handed.isEmpty()) << handed.join(u',').toStdString();
            // There is no full list to compare with once the report has failed.
            continue;
        }
        QStringList listed;
        for (const search::ReportRow& row : file.reportRows())
            listed << row.url + u' ' + QString::number(row.relevance);
        // Compares rows and order of the two ways of reading. For 2.5 this asks only that both
        // turn it into the same number.
        EXPECT_EQ(handed, listed);
        // Keeps the comparison above from passing with two empty or equally shortened lists.
        EXPECT_EQ(handed.size(), 3);
    }
}

} // namespace
} // namespace spindrel::test
