#pragma once

#include "failure/Failure.h"
#include "store/Connection.h"
#include "store/ConnectionImpl.h"

#include <QString>

#include <sqlite3.h>

#include <type_traits>

namespace spindrel::store {

// What every use of a prepared statement of the connection's cache needs.

// Resets the statement and clears its bindings when its use ends, so that the cache hands it
// out clean, and a read holds no lock past its use.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit();
};

// Binds text as UTF-8, copied.
void BindText(sqlite3_stmt* statement, int index, const QString& text);

// A column's text; a null string for NULL.
QString ColumnText(sqlite3_stmt* statement, int index);

// Steps a statement that returns no rows; a failure names what was being done.
void StepDone(Connection::Impl& d, sqlite3_stmt* statement, const QString& doing);

// Steps a query (bound already) through its rows, handing the statement at each to take, then
// confirms that nothing changed the file under the read; a failure names what was being done.
template <class Take>
void StepRows(Connection::Impl& d, sqlite3_stmt* statement, const QString& doing, Take&& take) {
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        take(statement);
    if (rc != SQLITE_DONE)
        d.fail(rc, doing);
    d.confirmUnchanged();
}

// The open connection's insides; fails as closed when it is not open.
Connection::Impl& OpenImpl(Connection& connection);

// Runs work in a transaction of its own, committed when work returns: a failure anywhere
// leaves the file as it was and is raised again.
template <class Work> auto InTransaction(Connection& connection, Work&& work) {
    connection.BeginTrans();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            connection.CommitTrans();
        } else {
            auto result = work();
            connection.CommitTrans();
            return result;
        }
    } catch (...) {
        try {
            connection.RollbackTrans();
        } catch (const Failure&) {
            // The connection gives the transaction up when it is released.
        }
        throw;
    }
}

} // namespace spindrel::store
