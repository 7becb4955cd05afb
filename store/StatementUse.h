#pragma once

#include "store/ConnectionImpl.h"

#include <QString>

#include <sqlite3.h>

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

} // namespace spindrel::store
