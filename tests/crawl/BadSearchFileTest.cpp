/*
 * Hands the window search files that it cannot run and checks what the user is told and that the
 * file is not touched. Most tests make a bad file, load it with loadPath() and call
 * runAndExpectReport(), which compares the file's bytes before and after runAndExpectRefusal(),
 * where the messages are checked. Two tests go their own way: in one the file is only held for a
 * while and the run succeeds, in the other the file is good but its folder takes no new files.
 */
#include "tests/crawl/CrawlFixture.h"
#include "tests/support/FileRights.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/TimedLockHolder.h"
#include "windows/WindowStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace spindrel;

namespace {

// A file that is not there gives "<missing>" both times, so it compares as unchanged, while one
// that the run created would show up as a change.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class BadSearchFile : public test::CrawlFixture {
protected:
    // Loads a path through Open Search without preparing it.
    void loadPath(const QString& path) {
        // Set before the click, because click() runs the button's handler before it returns.
        folder.toolkit().answerOpenFile(path);
        window.openSearchButton->click();
    }

    // Runs, and checks what every bad file must give: one clear message, the usual end of the
    // run with its question, and the file as it was.
    void runAndExpectReport(const QString& path, const char* reasonPart) {
        const QByteArray before = bytesOf(path);
        runAndExpectRefusal(path, reasonPart);
        EXPECT_EQ(bytesOf(path), before);
    }

    // The same, for a path that must not even be opened to compare its bytes.
    void runAndExpectRefusal(const QString& path, const char* reasonPart) {
        // Messages and captions of earlier steps would upset the exact counts below, above all
        // where a test calls this in a loop.
        folder.toolkit().clearMessages();
        captions.clear();
        folder.toolkit().answerMessage(ui::MessageAnswer::Ok); // the reason, before the question
        run();
        const auto& messages = folder.toolkit().messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Run search: ")))
            << messages[0].text.toStdString();
        EXPECT_TRUE(messages[0].text.contains(QString::fromUtf8(reasonPart), Qt::CaseInsensitive))
            << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].buttons, ui::MessageButtons::Ok);
        EXPECT_EQ(messages[1].text, QStringLiteral("Done - display report?"));
        EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("1")}));
        EXPECT_EQ(window.windowTitle(), path);
        EXPECT_TRUE(window.runSearchButton->isEnabled());
    }
};

} // namespace

TEST_F(BadSearchFile, MissingFileIsReportedAndNotCreated) {
    const QString path = folder.file(QStringLiteral("missing.mdb"));
    loadPath(path);
    runAndExpectReport(path, "missing.mdb");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(BadSearchFile, MissingFileNamedOnTheCommandLineIsLoadedThenReportedByTheRun) {
    // As Open Search, the command line does not check the file: the run reports it.
    const QString path = folder.file(QStringLiteral("missing.mdb"));
    const StartRequest request = ParseWindowArguments({QStringLiteral("spindrel"), path});
    ASSERT_TRUE(std::holds_alternative<OpenWindows>(request));
    LoadStartSearch(window, std::get<OpenWindows>(request));
    runAndExpectReport(path, "missing.mdb");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(BadSearchFile, EmptyFileIsReported) {
    const QString path = folder.file(QStringLiteral("empty.mdb"));
    // SQLite itself takes a file of zero bytes for an empty database, so opening it is not what
    // gives this file away.
    writeBytes(path, {});
    loadPath(path);
    runAndExpectReport(path, "empty.mdb");
}

TEST_F(BadSearchFile, FileThatIsNotADatabaseIsReported) {
    const QString path = folder.file(QStringLiteral("text.mdb"));
    // 31 bytes 200 times make 6200, more than the 100 bytes of an SQLite header, so the file is
    // wrong by its content and not by being too short.
    writeBytes(path, QByteArray("These are notes, not a search.\n").repeated(200));
    loadPath(path);
    runAndExpectReport(path, "text.mdb");
}

TEST_F(BadSearchFile, DatabaseWithoutTheSearchTablesIsReported) {
    const QString path = folder.file(QStringLiteral("other.mdb"));
    test::makeSearchFile(path, {}, {});
    // What is left is still an SQLite database, only without links, so the refusal must come from
    // looking at its tables.
    test::execSql(path, QStringLiteral("DROP TABLE links; CREATE TABLE notes (x TEXT);"));
    loadPath(path);
    runAndExpectReport(path, "other.mdb");
}

TEST_F(BadSearchFile, FileLockedByAnotherProgramIsReportedAfterTheTimeOut) {
    load(unvisited(2));
    // The lock is held by a separate process. On POSIX systems, closing a file drops the locks
    // that the same process holds on it, and bytesOf() opens and closes this file here.
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {file});
    ASSERT_TRUE(holder.waitForStarted());
    // The statements are run in order, so the word locked comes back only after BEGIN EXCLUSIVE
    // has had its turn; the run must not start before that.
    holder.write("BEGIN EXCLUSIVE; SELECT 'locked';\n");
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_TRUE(holder.readAll().contains("locked"));

    runAndExpectReport(file, "lock");

    // Ends sqlite3, and its lock with it, before stampedCount() looks into the file.
    holder.write(".quit\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
    EXPECT_EQ(stampedCount(), 0);
}

TEST_F(BadSearchFile, PathThatIsNoRegularFileIsRefusedAtOnceAndLeftAlone) {
    for (const test::NonRegularFile& special : test::nonRegularFiles()) {
        SCOPED_TRACE(special.name);
        const QString path = folder.file(QString::fromLatin1(special.name) + ".mdb");
        special.make(path);
        const QString before = test::describeWithoutOpening(path);
        loadPath(path);
        // A FIFO without a writer would hold an opening read for ever: the run must not open it.
        runAndExpectRefusal(path, special.reason);
        EXPECT_EQ(test::describeWithoutOpening(path), before);
    }
}

TEST_F(BadSearchFile, WhileAnotherProgramHoldsTheFileTheWindowsGoOnAndTheRunStartsOnceItIsFree) {
    load(unvisited(2));
    // Another connection holds the write lock; the program's own timer gives it back later.
    const test::TimedLockHolder holder(file, 30);

    // The lock is given back by a timer in this process, so it is released only if the run lets
    // events through while it waits; a run that blocked would keep the timer from firing.
    run();

    EXPECT_TRUE(holder.released());
    const auto& messages = folder.toolkit().messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_FALSE(messages.front().text.startsWith(QStringLiteral("Run search: ")))
        << messages.front().text.toStdString();
    EXPECT_EQ(stampedCount(), 2);
}

TEST_F(BadSearchFile, AFolderThatAllowsNoNewFilesIsNamedBeforeAnyVisit) {
    const QString closed = folder.file(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(closed));
    const QString path = closed + QStringLiteral("/s.mdb");
    test::makeSearchFile(path, unvisited(3), {{QStringLiteral("loom"), 5}});
    const QByteArray before = bytesOf(path);
    // The search can still be read, but nothing can be made beside it, such as the journal SQLite
    // keeps next to a database. Must come after makeSearchFile, which needs to create the file
    // here.
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    // Gives the write permission back however the test is left, also by a failed ASSERT or
    // GTEST_SKIP, so that the folder can be emptied afterwards.
    struct Reopen {
        QString folder;
        ~Reopen() {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } const reopen{closed};
    const test::ObeyFilePermissions obey;
    if (!obey.obeyed())
        GTEST_SKIP() << "this process may make files in any folder";
    loadPath(path);
    folder.toolkit().answerMessage(ui::MessageAnswer::Ok);
    run();

    const auto& messages = folder.toolkit().messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Run search: ")) &&
                messages[0].text.contains(
                    QStringLiteral("the folder \"%1\" does not allow new files").arg(closed)))
        << messages[0].text.toStdString();
    EXPECT_EQ(bytesOf(path), before);
    // Hidden files are listed too, so that nothing left beside the search goes unseen.
    EXPECT_EQ(QDir(closed).entryList(QDir::Files | QDir::Hidden), QStringList{"s.mdb"});
}
