#include "store/Connection.h"

#include "failure/Failure.h"
#include "store/ConnectionImpl.h"
#include "store/EngineCause.h"
#include "store/FileDescriptor.h"
#include "store/WalWriteBatch.h"
#include "store/WalkIndex.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <thread>

namespace spindrel::store {

namespace {

QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

[[noreturn]] void cannotOpen(const QString& path, const QString& why) {
    throw Failure(EngineFailureCode,
                  QStringLiteral("Cannot open the search database %1: %2").arg(quoted(path), why));
}

bool isBusy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

QString lockedWhy(int timeoutSeconds) {
    return QStringLiteral("the file is locked by another program (waited %1 s).")
        .arg(timeoutSeconds);
}

// A file this process may not write, found by the claim of a run or by the engine.
QString readOnlyWhy() {
    return QStringLiteral("the file is read-only; a search database must be writable.");
}

QString notRegularWhy(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file.");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file.");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file.");
    return QStringLiteral("it is not a regular file.");
}

// Checks the file itself before SQLite sees it: SQLite would take an empty file for a new
// database and write to it, and opening a FIFO or a device could block for ever. Nothing but a
// regular file is opened, and that without waiting. Answers whether the file is kept in the WAL
// journal.
bool checkFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            cannotOpen(path, QStringLiteral("the file does not exist."));
        cannotOpen(path, QStringLiteral("the file cannot be read (%1).")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!S_ISREG(status.st_mode))
        cannotOpen(path, notRegularWhy(status.st_mode));
    const FileDescriptor file(
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        cannotOpen(path, QStringLiteral("the file cannot be read (%1).")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // The path may have been swapped for something else since it was looked at.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        cannotOpen(path, notRegularWhy(status.st_mode));
    // The magic text, then up to the two bytes that tell the journal (2 for WAL).
    char header[20];
    ssize_t got = 0;
    while (got < ssize_t(sizeof header)) {
        const ssize_t n = ::read(file.get(), header + got, sizeof header - std::size_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            cannotOpen(path, QStringLiteral("the file cannot be read (%1).")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        got += n;
    }
    if (got == 0)
        cannotOpen(path, QStringLiteral("the file is empty, so it is not a search database."));
    if (got < 16 || std::memcmp(header, "SQLite format 3", 16) != 0)
        cannotOpen(path,
                   QStringLiteral("the file is not a search database (not an SQLite database)."));
    return got == ssize_t(sizeof header) && header[18] == 2 && header[19] == 2;
}

bool exists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

std::optional<Connection::Impl::FileState> stateOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Connection::Impl::FileState{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                                       status.st_ctim};
}

bool fileTakesWrites(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// The file as a URI that SQLite reads without locks, trusting that nothing writes to it.
QByteArray unlockedUri(const QString& path) {
    return "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") +
           "?immutable=1";
}

// Removes the journal files beside path that a connection made and the engine left behind
// without content (a full disk leaves them so), once no connection has the file open: the test
// SQLite itself makes before it removes them, a write lock over every byte its locks use.
void removeEmptyJournalsMade(const QString& path, bool walExisted, bool shmExisted) {
    const QString wal = path + QStringLiteral("-wal");
    const QString shm = path + QStringLiteral("-shm");
    const bool walMade = !walExisted && exists(wal);
    const bool shmMade = !shmExisted && exists(shm);
    if (!walMade && !shmMade)
        return;
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000; // SQLite's lock bytes: pending, reserved, then 510 shared
    lock.l_len = 512;
    if (::fcntl(file.get(), F_OFD_SETLK, &lock) != 0)
        return;
    // A journal that holds anything is left for the engine to take up.
    struct stat status {};
    if (::stat(QFile::encodeName(wal).constData(), &status) == 0 && status.st_size != 0)
        return;
    if (shmMade)
        ::unlink(QFile::encodeName(shm).constData());
    if (walMade)
        ::unlink(QFile::encodeName(wal).constData());
}

// Sweeps the journals at the end of a failed open, after the engine's handle is closed.
struct JournalSweep {
    const QString& path;
    bool walExisted = true;
    bool shmExisted = true;
    bool armed = true;
    ~JournalSweep() {
        if (armed)
            removeEmptyJournalsMade(path, walExisted, shmExisted);
    }
};

// The engine's wait for a file that another program has locked. The program's timers and
// repaints go on meanwhile; clicks are kept until the wait is over, so no command can start
// in the middle of a database operation.
int waitWhileLocked(void* context, int attempt) {
    auto& impl = *static_cast<Connection::Impl*>(context);
    if (attempt == 0)
        impl.busySince.start();
    constexpr qint64 StepMs = 10;
    qint64 step = StepMs;
    if (impl.timeoutSeconds > 0) {
        const qint64 left = qint64(impl.timeoutSeconds) * 1000 - impl.busySince.elapsed();
        if (left <= 0)
            return 0;
        step = std::min(step, left);
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    return 1;
}

struct TableShape {
    const char* name;
    std::initializer_list<const char*> columns;
};

const TableShape searchTables[] = {
    {"links", {"URL", "starting", "relevance", "searched"}},
    {"keywords", {"keyword", "importance"}},
};

// A second run of the same search is refused: takes the search for this run.
std::unique_ptr<RunClaim> claimRun(const QString& path) {
    std::unique_ptr<RunClaim> claim;
    int error = 0;
    switch (RunClaim::take(path, claim, error)) {
    case RunClaim::Outcome::Taken:
        break;
    case RunClaim::Outcome::HeldByAnotherRun:
        cannotOpen(path, QStringLiteral("another run of this search is in progress; it can run "
                                        "again once that run has ended."));
    case RunClaim::Outcome::CannotWrite:
        cannotOpen(path, readOnlyWhy());
    case RunClaim::Outcome::Failed:
        cannotOpen(path, QStringLiteral("the file cannot be opened for writing (%1).")
                             .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    return claim;
}

// A WAL file is read through its journal files, which SQLite makes beside the file when they
// are missing, and which a handle that may not write the file leaves behind, with the file's
// own read-only permissions. Where no journal is there and this process may make none or may
// not write the file, no program without more rights can be writing the file, so the file
// itself holds every stored visit: it is read as it lies, and confirmed unchanged at the end of
// the read.
bool readsUnlocked(const QString& path, bool reading, bool walFile) {
    int refusal = 0;
    return reading && walFile && !exists(path + QStringLiteral("-wal")) &&
           (!folderTakesNewFiles(path, refusal) || !fileTakesWrites(path));
}

// The engine's handle of a file being opened, and the steps that make it ready for use.
class EngineOpening {
public:
    EngineOpening(const QString& path, int timeoutSeconds, bool reading)
        : path_(path), timeoutSeconds_(timeoutSeconds), reading_(reading) {}

    // Opens the engine's handle: for reading without ever changing the file, and unlocked only
    // when asked (see Impl::readUnlocked). Waits for a locked file through impl.
    void open(bool unlocked, Connection::Impl& impl) {
        // A reader opens the file as a writer would where it may, yet writes nothing:
        // query_only refuses every change, and at its close it never copies a WAL journal back
        // into the file, which the last connection to close does otherwise. What is left is the
        // engine's own recovery of a rollback journal that a crashed writer of another program
        // left, which puts the file back as it was last stored. The journal files that reading
        // a WAL file makes are removed at the close (removeEmptyJournalsMade).
        const int flags = unlocked ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE;
        sqlite3* raw = nullptr;
        const int openRc = sqlite3_open_v2(unlocked ? unlockedUri(path_).constData()
                                                    : QFile::encodeName(path_).constData(),
                                           &raw, flags, unlocked ? nullptr : WalWriteBatchLayer());
        db_.reset(raw);
        if (openRc != SQLITE_OK)
            cannotOpen(path_, raw ? engineCause(raw, openRc, path_) + u'.'
                                  : QStringLiteral("out of memory."));
        sqlite3_extended_result_codes(raw, 1);
        sqlite3_busy_handler(raw, waitWhileLocked, &impl);
        if (reading_)
            sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }

    void readyForReading() {
        run("PRAGMA query_only=1");
        if (const int rc = checkTables(); rc != SQLITE_OK)
            fail(rc);
    }

    void readyForWriting() {
        if (sqlite3_db_readonly(db_.get(), "main") == 1)
            cannotOpen(path_, readOnlyWhy());
        if (const int rc = checkTables(); rc != SQLITE_OK)
            fail(rc);
        // Taking the write lock and giving it back at once shows now, not at the first stored
        // row, that another program holds the file.
        run("BEGIN IMMEDIATE");
        run("ROLLBACK");
        // The WAL journal is taken up at the first write (beforeWrite): a file that is only
        // read stays byte for byte as it was, whatever journal it was left in.
        run("PRAGMA synchronous=NORMAL");
    }

    // The ready handle, for the connection to keep.
    DatabaseHandle release() { return std::move(db_); }

private:
    [[noreturn]] void fail(int rc) const {
        if (isBusy(rc))
            cannotOpen(path_, lockedWhy(timeoutSeconds_));
        const int primary = rc & 0xff;
        if (primary == SQLITE_NOTADB)
            cannotOpen(path_, QStringLiteral("the file is not a search database (not an SQLite "
                                             "database)."));
        if (primary == SQLITE_CORRUPT)
            cannotOpen(path_, QStringLiteral("the file is damaged (%1).")
                                  .arg(QString::fromUtf8(sqlite3_errmsg(db_.get()))));
        cannotOpen(path_, engineCause(db_.get(), rc, path_) + u'.');
    }

    StatementHandle prepare(const char* sql, int& rc) const {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr);
        return StatementHandle(statement);
    }

    void run(const char* sql) {
        int rc = SQLITE_OK;
        StatementHandle statement = prepare(sql, rc);
        if (rc != SQLITE_OK)
            fail(rc);
        rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement.get());
        if (rc != SQLITE_DONE)
            fail(rc);
    }

    // Only a search database is ever used: checks the tables and their columns. Answers the
    // engine's failure, if any.
    int checkTables() const {
        for (const TableShape& table : searchTables) {
            int rc = SQLITE_OK;
            StatementHandle columns = prepare("SELECT name FROM pragma_table_info(?1)", rc);
            if (rc != SQLITE_OK)
                return rc;
            sqlite3_bind_text(columns.get(), 1, table.name, -1, SQLITE_STATIC);
            QStringList present;
            while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW)
                present << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)));
            if (rc != SQLITE_DONE)
                return rc;
            if (present.isEmpty())
                cannotOpen(path_, QStringLiteral("the file is an SQLite database but not a "
                                                 "search database: it has no table \"%1\".")
                                      .arg(QLatin1StringView(table.name)));
            for (const char* column : table.columns)
                if (!present.contains(QLatin1StringView(column), Qt::CaseInsensitive))
                    cannotOpen(path_,
                               QStringLiteral("the file is an SQLite database but not a search "
                                              "database: table \"%1\" has no field \"%2\".")
                                   .arg(QLatin1StringView(table.name), QLatin1StringView(column)));
        }
        return SQLITE_OK;
    }

    const QString& path_;
    const int timeoutSeconds_;
    const bool reading_;
    DatabaseHandle db_;
};

} // namespace

sqlite3_stmt* Connection::Impl::statement(std::string_view sql) {
    auto found = statements.find(sql);
    if (found == statements.end()) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        StatementHandle prepared(raw);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("prepare a statement"));
        found = statements.emplace(std::string(sql), std::move(prepared)).first;
    }
    sqlite3_stmt* statement = found->second.get();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
}

void Connection::Impl::fail(int rc, const QString& doing) const {
    if (isBusy(rc))
        throw Failure(EngineFailureCode, QStringLiteral("Cannot %1 in %2: %3")
                                             .arg(doing, quoted(path), lockedWhy(timeoutSeconds)));
    throw Failure(EngineFailureCode,
                  QStringLiteral("Cannot %1 in %2: %3")
                      .arg(doing, quoted(path), engineCause(db.get(), rc, path)));
}

bool Connection::Impl::FileState::operator==(const FileState& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

Connection::Impl::~Impl() {
    statements.clear();
    db.reset();
    if (!path.isEmpty())
        removeEmptyJournalsMade(path, walExisted, shmExisted);
    runClaim.reset();
}

void Connection::Impl::confirmUnchanged() const {
    if (!readUnlocked)
        return;
    if (stateOf(path) != readUnlocked || exists(path + QStringLiteral("-wal")))
        throw Failure(EngineFailureCode,
                      QStringLiteral("Cannot read %1: another program wrote to the file while it "
                                     "was read; read it again.")
                          .arg(quoted(path)));
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

void Connection::Open(const QString& path) {
    if (isOpen())
        throw Failure(EngineFailureCode, QStringLiteral("The connection is already open."));
    impl_->readUnlocked.reset();
    const bool reading = Mode == OpenMode::Read;
    const bool walFile = checkFile(path);
    // A second run is refused before anything waits for the file.
    std::unique_ptr<RunClaim> claim = Mode == OpenMode::Run ? claimRun(path) : nullptr;
    // Declared before the engine's handle, so that it sweeps after the handle is closed.
    JournalSweep sweep{path, exists(path + QStringLiteral("-wal")),
                       exists(path + QStringLiteral("-shm"))};
    // A time-out of 0 waits as long as it takes.
    const int timeout =
        ConnectionTimeout > 0 && ConnectionTimeout < INT_MAX / 1000 ? ConnectionTimeout : 0;
    impl_->timeoutSeconds = timeout;

    EngineOpening engine(path, timeout, reading);
    const bool unlocked = readsUnlocked(path, reading, walFile);
    if (unlocked)
        impl_->readUnlocked = stateOf(path);
    engine.open(unlocked, *impl_);
    if (reading)
        engine.readyForReading();
    else
        engine.readyForWriting();

    impl_->walExisted = sweep.walExisted;
    impl_->shmExisted = sweep.shmExisted;
    sweep.armed = false;
    impl_->runClaim = std::move(claim);
    impl_->db = engine.release();
    impl_->path = path;
    impl_->mode = Mode;
}

void Connection::Impl::beforeWrite() {
    if (mode == OpenMode::Read)
        throw Failure(EngineFailureCode,
                      QStringLiteral("Cannot store changes in %1: the search is open for reading "
                                     "only.")
                          .arg(quoted(path)));
    if (!walJournal) {
        // Answers with the journal it ends up in, which a file system without shared memory
        // may keep at the old one; writes then go through that.
        sqlite3_stmt* prepared = statement("PRAGMA journal_mode=WAL");
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(prepared);
        sqlite3_reset(prepared);
        if (rc != SQLITE_DONE)
            fail(rc, QStringLiteral("take up the WAL journal"));
        walJournal = true;
    }
    requireTransactionIntact();
}

void Connection::Impl::requireTransactionIntact() const {
    if (inTransaction && sqlite3_get_autocommit(db.get()))
        throw Failure(EngineFailureCode,
                      QStringLiteral("Cannot store changes in %1: the engine gave up the changes "
                                     "in progress after a failure.")
                          .arg(quoted(path)));
}

void Connection::Impl::execute(const char* sql, const QString& doing) {
    sqlite3_stmt* prepared = statement(sql);
    const int rc = sqlite3_step(prepared);
    sqlite3_reset(prepared);
    if (rc != SQLITE_DONE)
        fail(rc, doing);
}

void Connection::BeginTrans() {
    Impl& d = *impl_;
    if (!isOpen())
        throw Failure(ObjectClosedCode, QStringLiteral("The connection is not open."));
    if (d.inTransaction)
        throw Failure(EngineFailureCode, QStringLiteral("A transaction is already open."));
    d.beforeWrite();
    d.execute("BEGIN IMMEDIATE", QStringLiteral("begin storing changes"));
    d.inTransaction = true;
}

void Connection::CommitTrans() {
    Impl& d = *impl_;
    if (!d.inTransaction)
        throw Failure(EngineFailureCode, QStringLiteral("No transaction is open."));
    d.inTransaction = false;
    if (sqlite3_get_autocommit(d.db.get()))
        throw Failure(EngineFailureCode,
                      QStringLiteral("Cannot store the changes in %1: the engine gave them up "
                                     "after a failure.")
                          .arg(quoted(d.path)));
    try {
        d.execute("COMMIT", QStringLiteral("store the changes"));
    } catch (...) {
        if (!sqlite3_get_autocommit(d.db.get()))
            sqlite3_exec(d.db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Connection::RollbackTrans() {
    Impl& d = *impl_;
    if (!d.inTransaction)
        throw Failure(EngineFailureCode, QStringLiteral("No transaction is open."));
    d.inTransaction = false;
    if (!sqlite3_get_autocommit(d.db.get()))
        d.execute("ROLLBACK", QStringLiteral("give up the changes"));
}

void Connection::IndexWalk() {
    Impl& d = *impl_;
    if (!isOpen())
        throw Failure(ObjectClosedCode, QStringLiteral("The connection is not open."));
    // Looked up first: a file that has the index is not written to.
    sqlite3_stmt* present =
        d.statement("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
    sqlite3_bind_text(present, 1, WalkIndexName, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(present);
    sqlite3_reset(present);
    if (rc == SQLITE_ROW)
        return;
    if (rc != SQLITE_DONE)
        d.fail(rc, QStringLiteral("read the indexes"));
    d.beforeWrite();
    d.execute(CreateWalkIndex, QStringLiteral("index the unvisited links"));
}

bool Connection::isOpen() const {
    return impl_->db != nullptr;
}

QString Connection::path() const {
    return isOpen() ? impl_->path : QString();
}

} // namespace spindrel::store
