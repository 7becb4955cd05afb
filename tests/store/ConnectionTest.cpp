/*
 * Exercises opening a search file through a store connection: which file a path names, which files
 * are refused and with what words, and what opening and reading do to the bytes on disk. Most
 * tests build a file with makeSearchFile, spoil or hold it, then call the fixture's connect and
 * look at the connection or at the Failure caught by failureOf. Where a file must stay untouched,
 * its bytes are taken just before the attempt and compared after it, so setup has to be finished
 * by then.
 */
#include "tests/store/StoreFixture.h"
#include "tests/support/FileRights.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

using namespace spindrel;
using spindrel::test::failureOf;

namespace {

class ConnectionTest : public test::StoreFixture {};

TEST_F(ConnectionTest, OpensTheFileItsPathNamesWhateverThePathHolds) {
    // Blanks and ";" at the ends or within are part of the file's name.
    const QString names[] = {QStringLiteral("my search.mdb"), QStringLiteral("semi;colon.mdb"),
                             QStringLiteral(" blank ;"), QStringLiteral("Data Source=x.mdb")};
    for (const QString& name : names) {
        const QString file = folder.file(name);
        // Each file stores a URL that ends in its own name, so reading the links back shows which
        // file was opened, not merely that some file was.
        test::makeSearchFile(file, {{QStringLiteral("http://a/") + name, true}}, {});
        auto connection = connect(file);
        EXPECT_EQ(connection->path(), file) << name.toStdString();
        auto links = query(connection, store::Query::Links);
        EXPECT_EQ(walk(*links), QStringList{QStringLiteral("http://a/") + name})
            << name.toStdString();
    }
}

TEST_F(ConnectionTest, AConnectionOpensOnlyOnce) {
    test::makeSearchFile(path, {}, {});
    auto connection = connect();
    // The refused second Open must also leave the first one working, hence the isOpen check after
    // it.
    EXPECT_EQ(failureOf([&] { connection->Open(path); }).code(), EngineFailureCode);
    EXPECT_TRUE(connection->isOpen());
}

// One file that must be refused: its name in the folder, how to make it, and a piece of the text
// the failure must contain.
struct BadFile {
    const char* name;
    std::function<void(const QString&)> make; // leaves no file when empty
    const char* reason;
};

// Returns nothing because ASSERT_TRUE needs a void function; a failed assertion leaves this helper
// but not the test that called it. Empty bytes still create the file, with length zero.
void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

TEST_F(ConnectionTest, AFileThatIsNoSearchDatabaseFailsToOpenAndStaysAsItWas) {
    const BadFile cases[] = {
        {"missing.mdb", {}, "does not exist"},
        {"empty.mdb", [](const QString& f) { writeBytes(f, {}); }, "the file is empty"},
        {"notes.mdb",
         [](const QString& f) {
             writeBytes(f, QByteArray("Notes, not a search.\n").repeated(300));
         },
         "not an SQLite database"},
        {"other.mdb",
         [](const QString& f) {
             test::makeSearchFile(f, {}, {});
             test::execSql(f, QStringLiteral("DROP TABLE links; CREATE TABLE notes (x TEXT);"));
         },
         "no table \"links\""},
        {"old.mdb",
         [](const QString& f) {
             // The links table is left intact, so the failure has to come from the missing column
             // of keywords.
             test::makeSearchFile(f, {}, {});
             test::execSql(f, QStringLiteral("DROP TABLE keywords; CREATE TABLE keywords "
                                             "(keyword TEXT);"));
         },
         "no field \"importance\""},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.file(QString::fromUtf8(c.name));
        // An empty std::function throws when called, so the missing-file case must skip this step.
        if (c.make)
            c.make(file);
        const QByteArray before = bytesOf(file);

        const Failure failure = failureOf([&] { connect(file); });
        EXPECT_TRUE(failure.description().contains(file)) << failure.what();
        EXPECT_TRUE(failure.description().contains(QString::fromUtf8(c.reason))) << failure.what();
        EXPECT_EQ(bytesOf(file), before);
        // True for the cases that made a file and false for the missing one, so a file created by
        // the attempt fails here.
        EXPECT_EQ(QFileInfo::exists(file), bool(c.make)) << "opening must never create a file";
        // SQLite puts its journals beside the database under these suffixes; a refused file must
        // not gain either.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
    }
}

TEST_F(ConnectionTest, AnEmptyPathFails) {
    const Failure failure = failureOf([&] { connect(QString()); });
    EXPECT_TRUE(failure.description().contains(QStringLiteral("does not exist"))) << failure.what();
}

TEST_F(ConnectionTest, AReadOnlyFileFailsToOpen) {
    test::makeSearchFile(path, {}, {});
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    const test::ObeyFilePermissions obey;
    // Permission bits do not stop a privileged process, which would make the expected failure
    // impossible. AT_EACCESS asks for the effective user, the one that counts when a file is
    // opened.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0)
        GTEST_SKIP() << "this process may write to read-only files";
    const QByteArray before = bytesOf(path);
    const Failure failure = failureOf([&] { connect(); });
    EXPECT_TRUE(failure.description().contains(QStringLiteral("read-only"))) << failure.what();
    EXPECT_TRUE(failure.description().contains(path)) << failure.what();
    EXPECT_EQ(bytesOf(path), before);
}

// Another program that holds the file in a write transaction for as long as it lives.
class FileHolder {
public:
    // Returns once the other program has answered, or after a wait of 10 seconds brings nothing.
    // Callers must check holding() before relying on the lock.
    explicit FileHolder(const QString& file) {
        process_.start(QStringLiteral("sqlite3"), {file});
        started_ = process_.waitForStarted(10000);
        if (!started_)
            return;
        // The word is selected after BEGIN, so its arrival shows that the program has got past
        // that statement.
        process_.write("BEGIN EXCLUSIVE; SELECT 'holding';\n");
        // Output may come in pieces, so it is gathered and the whole searched again after each
        // read.
        while (!output_.contains("holding") && process_.waitForReadyRead(10000))
            output_ += process_.readAll();
    }
    // Ends the transaction and waits for the program to exit, so that the next round can rebuild
    // the same path; one that does not exit within 10 seconds is killed.
    ~FileHolder() {
        if (!started_)
            return;
        process_.write("ROLLBACK;\n.quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    bool holding() const { return output_.contains("holding"); }

private:
    QProcess process_;
    bool started_ = false;
    QByteArray output_;
};

TEST_F(ConnectionTest, AFileLockedByAnotherProgramFailsAfterTheTimeOut) {
    // Both journal kinds: a file fresh from the template, and one this program opened before.
    for (const bool openedBefore : {false, true}) {
        SCOPED_TRACE(openedBefore ? "write-ahead log" : "rollback journal");
        test::makeSearchFile(path, {{QStringLiteral("http://a/"), true}}, {});
        // The result is not kept: this open is only there to leave the file as an earlier run
        // would.
        if (openedBefore)
            connect();
        FileHolder holder(path);
        ASSERT_TRUE(holder.holding()) << "the sqlite3 program could not hold the file";
        const QByteArray before = bytesOf(path);

        QElapsedTimer waited;
        waited.start();
        const Failure failure = failureOf([&] { connect(path, 1); });
        // In milliseconds, and well below the time-out of 1 passed to connect, so timer slack does
        // not matter but a failure without waiting is caught.
        EXPECT_GE(waited.elapsed(), 500) << "the time-out must wait for the file";
        EXPECT_TRUE(failure.description().contains(QStringLiteral("locked"))) << failure.what();
        EXPECT_TRUE(failure.description().contains(path)) << failure.what();
        EXPECT_EQ(bytesOf(path), before);
    }
}

} // namespace

// A search left in another journal (by another program, or an older copy) is read without a
// change to its file; the first stored row takes up the WAL journal.
TEST_F(ConnectionTest, ReadingASearchInAnotherJournalLeavesItsFileAsItWas) {
    test::makeSearchFile(path, {{QStringLiteral("http://a/"), true}}, {{QStringLiteral("cat"), 5}});
    test::execSql(path, QStringLiteral("PRAGMA journal_mode=DELETE"));
    const QByteArray before = bytesOf(path);
    constexpr int JournalByte = 18; // 1 for a rollback journal, 2 for WAL
    // Guards the setup: if the file were already in WAL, the later check for 2 would prove
    // nothing.
    ASSERT_EQ(before[JournalByte], 1);
    {
        auto connection = connect();
        auto keywords = query(connection, store::Query::Keywords);
        EXPECT_EQ(keywords->Fields(QStringLiteral("keyword")).toString(), QStringLiteral("cat"));
        auto links = query(connection, store::Query::Links);
        EXPECT_EQ(walk(*links), QStringList{QStringLiteral("http://a/")});
    }
    // Compared after the block has ended, so a change made while closing the connection would show
    // as well.
    EXPECT_EQ(bytesOf(path), before);
    {
        auto connection = connect();
        auto links = query(connection, store::Query::Links);
        addLink(*links, QStringLiteral("http://a/b"));
    }
    EXPECT_EQ(bytesOf(path)[JournalByte], 2);
    // The row stored before the change of journal must survive it, with the new one after it.
    EXPECT_EQ(urlsOf(test::readLinks(path)),
              (QStringList{QStringLiteral("http://a/"), QStringLiteral("http://a/b")}));
}
