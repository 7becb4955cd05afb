/*
 * Compares a database file with the layout that the schema script and the walk index statement
 * produce, by building that layout afresh in memory and reading both through the same queries as
 * lists of text lines. A file that opens, reads and matches is then checked for rows in links and
 * keywords. The row count comes last because it names tables that only a matching layout is known
 * to have.
 */
#include "store/TemplateCheck.h"

#include "store/SqliteHandles.h"
#include "store/TemplateSchema.h"
#include "store/WalkIndex.h"

#include <QFile>
#include <QStringList>

#include <string>

namespace spindrel::store {

namespace {

DatabaseHandle openDatabase(const QByteArray& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &raw, flags, nullptr);
    // SQLite can hand back a handle even when the open fails, so raw gets its owner before rc is
    // looked at.
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK)
        return nullptr;
    return db;
}

// Every row of a query, its columns joined by tabs; nothing when the query fails.
QStringList rowsOf(sqlite3* db, const char* sql, bool& failed) {
    sqlite3_stmt* raw = nullptr;
    QStringList rows;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        failed = true;
        return rows;
    }
    const StatementHandle statement(raw);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(raw); ++i)
            columns << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(raw, i)));
        rows << columns.join(u'\t');
    }
    if (rc != SQLITE_DONE)
        failed = true;
    return rows;
}

// The schema and marks that tell one search database's layout from another's.
QStringList layoutOf(sqlite3* db, bool& failed) {
    return rowsOf(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name",
                  failed) +
           rowsOf(db, "PRAGMA application_id", failed) + rowsOf(db, "PRAGMA user_version", failed);
}

QStringList expectedLayout() {
    const DatabaseHandle db = openDatabase(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const std::string script = std::string(TemplateScript) + ";\n" + CreateWalkIndex + ";";
    bool failed =
        !db || sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK;
    const QStringList layout = failed ? QStringList() : layoutOf(db.get(), failed);
    return failed ? QStringList() : layout;
}

} // namespace

QString TemplateChange(const QString& path) {
    const DatabaseHandle db = openDatabase(QFile::encodeName(path), SQLITE_OPEN_READWRITE);
    if (!db)
        return QStringLiteral("it cannot be opened as a database");
    bool failed = false;
    const QStringList layout = layoutOf(db.get(), failed);
    if (failed)
        return QStringLiteral("it cannot be read as a database");
    if (layout != expectedLayout())
        return QStringLiteral("its tables are not those of an empty search");
    const QStringList rows = rowsOf(
        db.get(), "SELECT (SELECT count(*) FROM links), (SELECT count(*) FROM keywords)", failed);
    // The query gives one row of two columns joined by a tab, so 3 links and no keywords read as
    // 3, a tab and 0, which is refused.
    if (failed || rows != QStringList{QStringLiteral("0\t0")})
        return QStringLiteral("it holds links or keywords");
    return {};
}

} // namespace spindrel::store
