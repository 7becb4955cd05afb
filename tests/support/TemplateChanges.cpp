/*
 * Applies one case's SQL to a template file and turns any failure into an exception.
 */
#include "tests/support/TemplateChanges.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace spindrel::test {

void changeTemplate(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open(QFile::encodeName(path).constData(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // The message belongs to the connection, so it is copied before sqlite3_close.
    const std::string error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot change the template: " + error);
}

} // namespace spindrel::test
