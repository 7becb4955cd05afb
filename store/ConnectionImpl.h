#pragma once

#include "store/Connection.h"
#include "store/SqliteHandles.h"

#include <QElapsedTimer>
#include <QString>

#include <map>
#include <string>
#include <string_view>

namespace spindrel::store {

// What a recordset needs of its connection: the open file, its prepared statements, and the
// failures named after the file.
struct Connection::Impl {
    DatabaseHandle db;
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
