// Reading a search: never waits for a writer, never changes the file or its folder, and reads
// files that this process may not write.
#include "store/SqliteHandles.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/FileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>
#include <ostream>

namespace spindrel::test {
namespace {

// A fixed stamp, so that a visited row differs from one with NeverSearchedText without depending
// on the clock.
const QString Visited = QStringLiteral("2024-03-04 05:06:07");

// The fixture gives only a folder and a path in it, so a test must call makeSearch before it opens
// anything.
class Reader : public StoreFixture, public ::testing::WithParamInterface<Journal> {
protected:
    // A search with two relevant visited links, one visited without relevance and one not
    // visited, in the journal of the case.
    void makeSearch(const QString& file) {
        // c.html (7) is stored before a.html (3), so a walk that gives a.html first cannot be
        // following insertion order.
        makeSearchFile(file,
                       {{QStringLiteral("http://host/c.html"), true, 7, Visited},
                        {QStringLiteral("http://host/a.html"), false, 3, Visited},
                        {QStringLiteral("http://host/zero.html"), false, 0, Visited},
                        {QStringLiteral("http://host/new.html"), false, 0, NeverSearchedText}},
                       {{QStringLiteral("loom"), 5}});
        // SQLite records WAL mode in the database file itself, so connections opened later find it
        // without asking for it. The file has to exist with its rows first.
        if (GetParam().wal)
            execSql(file, QStringLiteral("PRAGMA journal_mode=WAL"));
    }

    // The report's rows, as the report reads them.
    static QStringList relevant(const QString& file) {
        // The recordset is released before the connection, and both are gone on return, so a
        // caller that then compares bytes or folder entries sees the state after closing.
        const auto connection = openAs(store::OpenMode::Read, file);
        const auto links = query(connection, store::Query::RelevantLinks);
        return walk(*links);
    }

    // Lowest relevance first: 3, then 7. The two rows with relevance 0 are left out, whether
    // visited or not.
    const QStringList expected{QStringLiteral("http://host/a.html"),
                               QStringLiteral("http://host/c.html")};
};

TEST_P(Reader, ReadsWhatIsCommittedWhileAnotherProgramHoldsTheWriteLock) {
    makeSearch(path);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    const store::DatabaseHandle writer(raw);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The values
    // follow the column order URL, starting, relevance, searched; with relevance 5 the new row
    // would stand between 3 and 7 if the reader saw it too early.
    ASSERT_EQ(sqlite3_exec(raw,
                           "BEGIN IMMEDIATE; INSERT INTO links VALUES "
                           "('http://host/b.html', 0, 5, '2024-03-04 05:06:08');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    // The writer holds its lock for ever: a read that waited for it would fail as locked.
    const auto reader = openAs(store::OpenMode::Read, path);
    // This recordset stays open past the COMMIT below. No busy timeout is set on raw, so in the
    // rollback journal a read lock still held here would make that COMMIT fail at once as busy.
    const auto links = query(reader, store::Query::RelevantLinks);
    EXPECT_EQ(walk(*links), expected);

    // Nor does the open reader hold up the writer's commit.
    EXPECT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    // A new connection sees the committed row, sorted in by its relevance: 3, 5, 7.
    EXPECT_EQ(relevant(path), (QStringList{QStringLiteral("http://host/a.html"),
                                           QStringLiteral("http://host/b.html"),
                                           QStringLiteral("http://host/c.html")}));
}

TEST_P(Reader, LeavesTheFileAndItsFolderAsTheyWere) {
    makeSearch(path);
    const QByteArray before = bytesOf(path);
    const QStringList folderBefore = folderEntries(folder.path());

    EXPECT_EQ(relevant(path), expected);
    {
        // The inner scope closes both recordsets and the connection before the comparison, so
        // files that exist only while the search is open do not count as left behind.
        const auto reader = openAs(store::OpenMode::Read, path);
        const auto links = query(reader, store::Query::Links);
        const auto keywords = query(reader, store::Query::Keywords);
        // Links applies no filter: all four rows come back, against two from RelevantLinks.
        EXPECT_EQ(walk(*links).size(), 4);
    }

    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(folderEntries(folder.path()), folderBefore);
}

TEST_P(Reader, RefusesEveryWrite) {
    makeSearch(path);
    const QByteArray before = bytesOf(path);
    {
        const auto reader = openAs(store::OpenMode::Read, path);
        const auto links = query(reader, store::Query::Links);
        // Collect is not refused: it only changes the field in the current row. MoveNext has to
        // store that change before it leaves the row, so the failure is expected there.
        links->Collect(QStringLiteral("relevance"), 9);
        const Failure edit = failureOf([&] { links->MoveNext(); });
        EXPECT_TRUE(edit.description().contains(QStringLiteral("reading only"))) << edit.what();
        // AddNew and Collect only build the new row, and Update is the call that writes it.
        links->AddNew();
        links->Collect(QStringLiteral("URL"), QStringLiteral("http://host/added.html"));
        const Failure add = failureOf([&] { links->Update(); });
        EXPECT_TRUE(add.description().contains(QStringLiteral("reading only"))) << add.what();
        const Failure begin = failureOf([&] { reader->BeginTrans(); });
        EXPECT_TRUE(begin.description().contains(QStringLiteral("reading only"))) << begin.what();
    }
    // Compared after the reader has closed, so a write made during the release would show as well.
    EXPECT_EQ(bytesOf(path), before);
}

TEST_P(Reader, ReadsAReadOnlyFileAndLeavesNothingBeside) {
    makeSearch(path);
    const QByteArray before = bytesOf(path);
    const QStringList folderBefore = folderEntries(folder.path());
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    // Gives the write permission back however the test ends, by a failed assertion or a skip too.
    const AtExit writable{[&] {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }};
    // Follows makeSearch and the permission change, which need the process's usual rights. Where
    // permission bits do not bind the process, as for root on Unix, the test could prove nothing
    // and is skipped.
    const ObeyFilePermissions obey;
    if (!obey.obeyed())
        GTEST_SKIP() << "this process may write to read-only files";

    EXPECT_EQ(relevant(path), expected);
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(folderEntries(folder.path()), folderBefore);
    // A writer still says why it cannot use the file.
    const Failure failure = failureOf([&] { openAs(store::OpenMode::Write, path); });
    EXPECT_TRUE(failure.description().contains(QStringLiteral("read-only"))) << failure.what();
}

TEST_P(Reader, ReadsAFileInAFolderThatAllowsNoNewFiles) {
    const QString closed = folder.file(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(closed));
    const QString file = closed + QStringLiteral("/s.mdb");
    makeSearch(file);
    const QByteArray before = bytesOf(file);
    const QStringList folderBefore = folderEntries(closed);
    // Without the write bit no name can be added to the folder. The execute bit still lets the
    // file be opened, and the read bit lets folderEntries list it.
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    // Runs before the fixture's members are destroyed, so the temporary folder can be written to
    // again by the time it is cleared away.
    const AtExit open{[&] {
        QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }};
    const ObeyFilePermissions obey;
    if (!obey.obeyed())
        GTEST_SKIP() << "this process may make files in any folder";

    // The WAL case is the harder one: SQLite normally makes its -wal and -shm files beside the
    // database even for a reader, and here it cannot.
    EXPECT_EQ(relevant(file), expected);
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(folderEntries(closed), folderBefore);
}

// Only a WAL journal outlives its writer with visits in it.
class WalReader : public Reader {};

TEST_P(WalReader, ReadsTheVisitsThatAKilledWriterLeftInItsJournalWithoutMovingThem) {
    makeSearch(path);
    {
        // A writer that ends without copying its journal into the file, as a killed one does.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        const store::DatabaseHandle writer(raw);
        // The last connection to close normally copies the journal into the database and deletes
        // it. With this switch on, the -wal file stays with the new row in it.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // With no BEGIN the statement commits by itself. That matters, because a reader ignores
        // journal frames that were never committed.
        ASSERT_EQ(sqlite3_exec(raw,
                               "INSERT INTO links VALUES "
                               "('http://host/b.html', 0, 5, '2024-03-04 05:06:08');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    const QString journal = path + QStringLiteral("-wal");
    const QByteArray before = bytesOf(path);
    const QByteArray journalBefore = bytesOf(journal);
    ASSERT_FALSE(journalBefore.isEmpty());

    // b.html was written only to the journal, so its place between a.html and c.html shows that
    // the journal was read.
    EXPECT_EQ(relevant(path), (QStringList{QStringLiteral("http://host/a.html"),
                                           QStringLiteral("http://host/b.html"),
                                           QStringLiteral("http://host/c.html")}));
    // The reader was itself the last connection to close, and even so it must not copy the journal
    // into the file.
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(bytesOf(journal), journalBefore);
}

INSTANTIATE_TEST_SUITE_P(Journals, Reader,
                         ::testing::Values(Journal{"rollback", false}, Journal{"WAL", true}),
                         [](const auto& info) { return std::string(info.param.name); });
// WalReader inherits the helpers of Reader but not its tests, which belong to the other suite. Its
// one test needs a journal that stays behind, so the rollback case is left out.
INSTANTIATE_TEST_SUITE_P(Journals, WalReader, ::testing::Values(Journal{"WAL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
