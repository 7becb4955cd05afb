/*
 * Stores the crawl policy as name and value rows and answers two questions about the links table.
 * The public functions all go through openImpl first, so a closed connection throws before any SQL
 * runs. The reads share readRows, which passes the current row to a lambda that fills the result;
 * the write steps its inserts itself.
 */
#include "store/PolicyTable.h"

#include "failure/Failure.h"
#include "store/ConnectionImpl.h"
#include "store/StatementUse.h"

namespace spindrel::store {

namespace {

Connection::Impl& openImpl(Connection& connection) {
    if (!connection.isOpen())
        throw Failure(ObjectClosedCode,
                      QStringLiteral("Cannot use the search: the connection is not open."));
    return connection.impl();
}

QString textOf(sqlite3_stmt* statement, int column) {
    // The text is asked for before its size, as the first call may convert the value to UTF-8 and
    // the second then counts those bytes. NULL gives size 0, hence an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Steps through a query of text columns, handing each row to take.
template <typename Take>
void readRows(Connection::Impl& db, const char* sql, const QString& doing, Take&& take) {
    sqlite3_stmt* statement = db.statement(sql);
    // Resets the statement even when a step or take throws.
    ResetOnExit reset{statement};
    StepRows(db, statement, doing, take);
}

} // namespace

std::optional<PolicyRows> ReadPolicyRows(Connection& connection) {
    Connection::Impl& db = openImpl(connection);
    bool present = false;
    // Looked up first because selecting from a missing table is an error; an existing but empty
    // table gives an empty list instead of nullopt.
    readRows(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'policy'",
             QStringLiteral("read the crawl policy"),
             [&](sqlite3_stmt* row) { present = sqlite3_column_int(row, 0) > 0; });
    if (!present)
        return std::nullopt;
    PolicyRows rows;
    readRows(db, "SELECT name, value FROM policy ORDER BY rowid",
             QStringLiteral("read the crawl policy"),
             [&](sqlite3_stmt* row) { rows.emplace_back(textOf(row, 0), textOf(row, 1)); });
    return rows;
}

void WritePolicyRows(Connection& connection, const PolicyRows& rows) {
    Connection::Impl& db = openImpl(connection);
    db.beforeWrite();
    const QString doing = QStringLiteral("store the crawl policy");
    db.execute("CREATE TABLE IF NOT EXISTS policy (name TEXT NOT NULL, value TEXT NOT NULL)",
               doing);
    db.execute("DELETE FROM policy", doing);
    for (const auto& [name, value] : rows) {
        sqlite3_stmt* insert = db.statement("INSERT INTO policy (name, value) VALUES (?1, ?2)");
        // Each pass ends with a reset, which SQLite requires before the next row's values can be
        // bound.
        ResetOnExit reset{insert};
        BindText(insert, 1, name);
        BindText(insert, 2, value);
        const int rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE)
            db.fail(rc, doing);
    }
}

std::vector<QString> ReadStartingUrls(Connection& connection) {
    Connection::Impl& db = openImpl(connection);
    std::vector<QString> urls;
    readRows(db, "SELECT URL FROM links WHERE starting = 1 ORDER BY rowid",
             QStringLiteral("read the starting URLs"),
             [&](sqlite3_stmt* row) { urls.push_back(textOf(row, 0)); });
    return urls;
}

LinkCounts ReadLinkCounts(Connection& connection) {
    Connection::Impl& db = openImpl(connection);
    LinkCounts counts;
    // The comparison yields 1 or 0, so the sum counts matches: three links, one with that date,
    // give 3 and 1. Over no rows sum is NULL, which coalesce turns into 0.
    readRows(db, "SELECT count(*), coalesce(sum(searched = '1900-01-01 00:00:00'), 0) FROM links",
             QStringLiteral("count the links"), [&](sqlite3_stmt* row) {
                 counts.links = sqlite3_column_int64(row, 0);
                 counts.unvisited = sqlite3_column_int64(row, 1);
             });
    return counts;
}

} // namespace spindrel::store
