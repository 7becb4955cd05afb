#pragma once

#include <QString>

#include <sqlite3.h>

namespace spindrel::store {

// Why the engine failed with result code rc on db, the search database at path, in words that
// name the cause where the system's answer tells it: "the disk is full", or that the search's
// folder allows no new files (which every stored change needs for its journal, and reading a
// WAL file whose journal is incomplete). Otherwise SQLite's own message. No final period.
QString engineCause(sqlite3* db, int rc, const QString& path);

// Whether the folder holding path lets this process make new files in it; when not, the
// reason (errno) in refusal.
bool folderTakesNewFiles(const QString& path, int& refusal);

} // namespace spindrel::store
