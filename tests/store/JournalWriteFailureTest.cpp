// A write of the WAL journal that the system refuses is never lost without a word: the engine
// is told, or the bytes reach the file later, before anything relies on them. The refusals are
// real: a child process whose files may not grow past a limit (RLIMIT_FSIZE, with SIGXFSZ
// ignored so that a write fails instead of killing it), on a real search file.
#include "store/SqliteHandles.h"
#include "store/WalWriteBatch.h"
#include "tests/store/StoreFixture.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace spindrel::test {
namespace {

// How the child process ends after its writes: closing its connections, as a program does,
// or at once, as a kill leaves them (the next open then recovers the file from its journal).
enum class Ending { Closed, Killed };

// Exit codes of a child that could not get to the checks.
constexpr int ChildThrew = 99;
constexpr int ChildNoLimit = 98;
constexpr int ChildNeverRefused = 97;
constexpr int ChildSetupFailed = 96;

// Runs body in a child process and gives its exit code, or -1 when it did not exit.
int inChildProcess(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        int code = ChildThrew;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Refuses this process any file growth past size bytes, or lets files grow again.
bool limitFileSize(rlim_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = size;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

void liftFileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

off_t sizeOf(const QString& file) {
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_size : -1;
}

QString linkOfCommit(int commit, int link) {
    return QStringLiteral("http://host/%1/%2").arg(commit).arg(link);
}

using JournalWriteFailure = StoreFixture;

// A search written commit after commit until its journal may not grow: the refused commit is
// reported, and once the limit is lifted and the connection reads on through the journal, a
// kill leaves the file holding exactly the commits reported as stored: the refused commit's
// frames were dropped, not kept to be written later.
TEST_F(JournalWriteFailure, ARefusedCommitIsReportedAndNeverReachesTheFileLater) {
    makeSearchFile(path, {{QStringLiteral("http://host/start"), true, 0, NeverSearchedText}}, {});
    execSql(path, QStringLiteral("PRAGMA journal_mode=WAL"));
    const QString journal = path + QStringLiteral("-wal");
    constexpr int linksPerCommit = 2;

    // The child's exit code is the number of commits it stored before the refused one.
    const int stored = inChildProcess([&] {
        auto connection = openAs(store::OpenMode::Write, path);
        auto links = query(connection, store::Query::Links);
        int commit = 0;
        const auto storeCommit = [&] {
            connection->BeginTrans();
            for (int link = 0; link < linksPerCommit; ++link)
                addLink(*links, linkOfCommit(commit, link));
            connection->CommitTrans();
        };
        storeCommit();
        ++commit;
        if (!limitFileSize(rlim_t(sizeOf(journal)) + 3 * 4096))
            return ChildNoLimit;
        try {
            for (; commit < 90; ++commit)
                storeCommit();
            return ChildNeverRefused;
        } catch (const Failure&) {
        }
        liftFileSizeLimit();
        // Reading the links again goes through the journal, handing on anything still held.
        if (walk(*links).size() != 1 + commit * linksPerCommit)
            return ChildSetupFailed;
        ::_exit(commit);
    });

    ASSERT_GE(stored, 1);
    ASSERT_LT(stored, 90);
    EXPECT_EQ(integrityCheck(path), QStringLiteral("ok"));
    QStringList expected{QStringLiteral("http://host/start")};
    for (int commit = 0; commit < stored; ++commit)
        for (int link = 0; link < linksPerCommit; ++link)
            expected << linkOfCommit(commit, link);
    EXPECT_EQ(urlsOf(readLinks(path)), expected);
}

store::DatabaseHandle openThroughLayer(const QString& file) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE,
                    store::WalWriteBatchLayer());
    return store::DatabaseHandle(raw);
}

bool run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct BarrierCase {
    const char* name;
    Ending ending;
    friend void PrintTo(const BarrierCase& c, std::ostream* out) { *out << c.name; }
};

class FramesHeldAtAnotherConnectionsRead : public StoreFixture,
                                           public ::testing::WithParamInterface<BarrierCase> {};

// A big transaction spills pages to the journal long before its commit; another connection's
// read meanwhile hands every journal's held frames to the system, which refuses them. They
// stay held and reach the file at the writer's next hand-over, so the commit stands whole.
TEST_P(FramesHeldAtAnotherConnectionsRead, ReachTheFileOnceItMayGrowAgain) {
    const QString file = folder.file(QStringLiteral("big transaction.db"));
    {
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &raw);
        store::DatabaseHandle made(raw);
        ASSERT_TRUE(run(raw, "PRAGMA journal_mode=WAL; "
                             "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB NOT NULL)"));
    }
    const QString journal = file + QStringLiteral("-wal");
    const Ending ending = GetParam().ending;

    const int outcome = inChildProcess([&] {
        auto writer = openThroughLayer(file);
        auto reader = openThroughLayer(file);
        if (!run(writer.get(), "PRAGMA synchronous=NORMAL; PRAGMA cache_size=20; BEGIN"))
            return ChildSetupFailed;
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(writer.get(), "INSERT INTO t(v) VALUES(randomblob(3000))", -1, &raw,
                           nullptr);
        store::StatementHandle insert(raw);
        const auto addRows = [&](int rows) {
            for (int i = 0; i < rows; ++i) {
                if (sqlite3_step(insert.get()) != SQLITE_DONE)
                    return false;
                sqlite3_reset(insert.get());
            }
            return true;
        };
        // Rows until the spilled pages' first hand-over reaches the journal, then a few more
        // whose pages stay held.
        const off_t empty = sizeOf(journal);
        for (int i = 0; i < 2000 && sizeOf(journal) == empty; ++i)
            if (!addRows(1))
                return ChildSetupFailed;
        if (sizeOf(journal) == empty || !addRows(5))
            return ChildSetupFailed;
        if (!limitFileSize(rlim_t(sizeOf(journal))))
            return ChildNoLimit;
        if (!run(reader.get(), "SELECT count(*) FROM t"))
            return ChildSetupFailed;
        liftFileSizeLimit();
        const bool committed = addRows(40) && run(writer.get(), "COMMIT");
        insert.reset();
        reader.reset();
        if (ending == Ending::Killed)
            ::_exit(committed ? 0 : 1);
        writer.reset();
        return committed ? 0 : 1;
    });

    ASSERT_EQ(outcome, 0) << "the commit was refused";
    EXPECT_EQ(integrityCheck(file), QStringLiteral("ok"));
    const auto rows = queryRows(file, "SELECT count(*), min(k), max(k), sum(length(v)) FROM t");
    ASSERT_EQ(rows.size(), 1u);
    const int count = rows[0][0].toInt();
    EXPECT_GT(count, 45);
    EXPECT_EQ(rows[0][1], QStringLiteral("1"));
    EXPECT_EQ(rows[0][2].toInt(), count);
    EXPECT_EQ(rows[0][3].toLongLong(), 3000LL * count);
}

INSTANTIATE_TEST_SUITE_P(Endings, FramesHeldAtAnotherConnectionsRead,
                         ::testing::Values(BarrierCase{"Closed", Ending::Closed},
                                           BarrierCase{"Killed", Ending::Killed}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
