#pragma once

#include "store/Connection.h"
#include "store/RunClaim.h"
#include "store/SqliteHandles.h"

#include <QElapsedTimer>
#include <QString>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spindrel::store {

// What a recordset needs of its connection: the open file, its prepared statements, and the
// failures named after the file.
struct Connection::Impl {
    // What a file looks like from outside: the same after a read means nothing wrote to it.
    struct FileState {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileState& other) const;
    };

    ~Impl();

    // A run's hold on its search; let go only after db is closed (see RunClaim).
    std::unique_ptr<RunClaim> runClaim;
    DatabaseHandle db;
    OpenMode mode = OpenMode::Write;
    QString path;
    int timeoutSeconds = 0;
    bool inTransaction = false;
    QElapsedTimer busySince; // the wait for a locked file in progress

    // Before every write: the first one takes up the WAL journal (reading a search leaves its
    // file as it was); then fails when a transaction was begun and the engine has since given
    // it up, so that nothing is stored outside it.
    void beforeWrite();
    void requireTransactionIntact() const;
    bool walJournal = false;

    // A reader of a WAL file that has no journal beside it, in a folder where none can be made,
    // reads the file as it lies, unlocked: the file as it was when the read began, to be
    // confirmed unchanged once the read is over (confirmUnchanged), since nothing then stops
    // another program with more rights from writing meanwhile.
    std::optional<FileState> readUnlocked;
    void confirmUnchanged() const;

    // Whether the journal files beside the search were there before this connection opened:
    // those that it made are removed at its close when the engine left them behind empty.
    bool walExisted = true;
    bool shmExisted = true;
    void removeEmptyJournals() const;

    // The statement for sql, prepared on first use and kept for the life of the connection;
    // reset and with its bindings cleared. Fails with EngineFailureCode.
    sqlite3_stmt* statement(std::string_view sql);

    // A Failure for the result code rc of the last operation on db: locking and other engine
    // failures get EngineFailureCode, with SQLite's message and the file's name.
    [[noreturn]] void fail(int rc, const QString& doing) const;

    // Runs one statement of the program's own that returns no rows.
    void execute(const char* sql, const QString& doing);

    // Statements are declared after db so that they are finalized before it closes.
    std::map<std::string, StatementHandle, std::less<>> statements;
};

} // namespace spindrel::store
