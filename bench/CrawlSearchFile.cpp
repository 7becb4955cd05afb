/*
 * Builds a search database by copying a template and adding link and keyword rows through plain
 * SQLite calls, and counts the links in such a database. PrepareSearchFile writes its rows in one
 * transaction, reusing one prepared statement per table. CountSearch opens the file anew on each
 * call, so it can be called before and after a run to compare the figures. Both go through the
 * same small helpers, which turn SQLite errors into std::runtime_error.
 */
#include "bench/CrawlSearchFile.h"

#include "store/SqliteHandles.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace spindrel::bench {

namespace {

using Db = store::DatabaseHandle;
using Statement = store::StatementHandle;

// Marks a link as not yet visited. CountSearch spells out the same text in its query, so the two
// must change together.
const char* const NeverText = "1900-01-01 00:00:00";

Db open(const QString& path) {
    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands out a connection even when opening fails, so it gets its owner before
    // rc is checked.
    Db db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    return db;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
    return Statement(raw);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone before the
// statement is stepped.
void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// For statements that return no rows. The reset lets the caller bind and step the same statement
// again for the next row.
void stepDone(sqlite3* db, sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE)
        throw std::runtime_error(std::string("store a row: ") + sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

// Reads the first column of the first row; a query without a row throws. A count(*) yields a row
// even for an empty table.
long scalar(sqlite3* db, const char* sql) {
    Statement statement = prepare(db, sql);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
    return long(sqlite3_column_int64(statement.get(), 0));
}

} // namespace

void PrepareSearchFile(const SearchSetup& setup) {
    // QFile::copy does not overwrite, so the old file goes first. A leftover -wal or -shm file
    // would otherwise be taken as belonging to the new database.
    QFile::remove(setup.searchFile);
    QFile::remove(setup.searchFile + QStringLiteral("-wal"));
    QFile::remove(setup.searchFile + QStringLiteral("-shm"));
    if (!QFile::copy(setup.templateFile, setup.searchFile))
        throw std::runtime_error("cannot copy " + setup.templateFile.toStdString());
    // The copy inherits the template's permissions; a read-only template would otherwise make the
    // read-write open fail.
    QFile::setPermissions(setup.searchFile, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
    Db db = open(setup.searchFile);
    // One transaction spares a commit per row. If a later step throws, COMMIT is not reached and
    // no rows are kept.
    exec(db.get(), "BEGIN");
    Statement link = prepare(db.get(), "INSERT INTO links (URL, starting, relevance, searched) "
                                       "VALUES (?1, ?2, ?3, ?4)");
    for (int i = 0; i < setup.visitedLinks; ++i) {
        bindText(link.get(), 1, setup.visitedPrefix + QString::number(i) + QStringLiteral(".html"));
        sqlite3_bind_int(link.get(), 2, 0);
        // Relevance runs from 0 to 6 in turn: of 14 visited links, numbers 0 and 7 get 0 and the
        // other 12 count as relevant.
        sqlite3_bind_int(link.get(), 3, i % 7);
        sqlite3_bind_text(link.get(), 4, "2024-01-01 12:00:00", -1, SQLITE_STATIC);
        stepDone(db.get(), link.get());
    }
    for (int i = 0; i < setup.deadLinks; ++i) {
        bindText(link.get(), 1, setup.deadPrefix + QString::number(i) + QStringLiteral(".html"));
        sqlite3_bind_int(link.get(), 2, 0);
        sqlite3_bind_int(link.get(), 3, 0);
        sqlite3_bind_text(link.get(), 4, NeverText, -1, SQLITE_STATIC);
        stepDone(db.get(), link.get());
    }
    bindText(link.get(), 1, setup.startUrl);
    sqlite3_bind_int(link.get(), 2, 1);
    sqlite3_bind_int(link.get(), 3, 0);
    sqlite3_bind_text(link.get(), 4, NeverText, -1, SQLITE_STATIC);
    stepDone(db.get(), link.get());
    Statement keyword =
        prepare(db.get(), "INSERT INTO keywords (keyword, importance) VALUES (?1, ?2)");
    for (const auto& [text, importance] : setup.keywords) {
        bindText(keyword.get(), 1, text);
        sqlite3_bind_int(keyword.get(), 2, importance);
        stepDone(db.get(), keyword.get());
    }
    exec(db.get(), "COMMIT");
}

SearchCounts CountSearch(const QString& searchFile) {
    Db db = open(searchFile);
    SearchCounts counts;
    counts.rows = scalar(db.get(), "SELECT count(*) FROM links");
    // A row whose searched is null is not counted, since comparing null with <> does not yield
    // true.
    counts.visited =
        scalar(db.get(), "SELECT count(*) FROM links WHERE searched <> '1900-01-01 00:00:00'");
    counts.relevant = scalar(db.get(), "SELECT count(*) FROM links WHERE relevance > 0");
    return counts;
}

} // namespace spindrel::bench
