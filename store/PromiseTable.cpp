#include "store/PromiseTable.h"

#include "failure/Failure.h"
#include "store/ConnectionImpl.h"
#include "store/StatementUse.h"
#include "store/WalkIndex.h"

namespace spindrel::store {

namespace {

constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS promise (URL TEXT NOT NULL PRIMARY KEY, promise INTEGER NOT "
    "NULL, found INTEGER NOT NULL, place INTEGER NOT NULL)";
constexpr const char* CreateIndex =
    "CREATE INDEX IF NOT EXISTS promise_order ON promise(promise DESC, place)";
constexpr const char* AddMissing =
    "INSERT OR IGNORE INTO promise (URL, promise, found, place) SELECT "
    "URL, 0, 0, rowid FROM links WHERE URL IS NOT NULL AND "
    "typeof(URL) = 'text' AND " SPINDREL_WALK_STOP " = 1 AND " SPINDREL_WALK_STOP;
constexpr const char* DropVisited =
    "DELETE FROM promise WHERE NOT EXISTS (SELECT 1 FROM links WHERE links.URL = promise.URL "
    "AND " SPINDREL_WALK_STOP ")";
constexpr const char* Store =
    "INSERT INTO promise (URL, promise, found, place) VALUES (?1, ?2, ?3, ?4) ON CONFLICT(URL) "
    "DO UPDATE SET promise = max(promise, excluded.promise), found = max(found, excluded.found)";
constexpr const char* Raise =
    "UPDATE promise SET promise = promise - found + ?2, found = ?2 WHERE URL = ?1 AND found < ?2";
constexpr const char* Drop = "DELETE FROM promise WHERE URL = ?1";
// The promise table leads (CROSS JOIN keeps it outside), read in its index's order; each row's
// link says whether the walk still stops there.
constexpr const char* Best = "SELECT links.rowid, links.URL FROM promise CROSS JOIN links ON "
                             "links.URL = promise.URL WHERE " SPINDREL_WALK_STOP
                             " ORDER BY promise.promise DESC, promise.place LIMIT ?1";
constexpr const char* CountStops =
    "SELECT count(*) FROM links WHERE " SPINDREL_WALK_STOP " = 1 AND " SPINDREL_WALK_STOP;

} // namespace

void PrepareBestFirstWalk(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    const QString doing = QStringLiteral("keep the promise of the unvisited links");
    d.beforeWrite();
    InTransaction(connection, [&] {
        d.execute(CreateTable, doing);
        d.execute(CreateIndex, doing);
        d.execute(AddMissing, doing);
        d.execute(DropVisited, doing);
    });
}

void StorePromise(Connection& connection, const QString& url, std::int32_t promise,
                  std::int32_t found, std::int64_t place) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    sqlite3_stmt* statement = d.statement(Store);
    ResetOnExit reset{statement};
    BindText(statement, 1, url);
    sqlite3_bind_int(statement, 2, promise);
    sqlite3_bind_int(statement, 3, found);
    sqlite3_bind_int64(statement, 4, place);
    StepDone(d, statement, QStringLiteral("store the promise of a link"));
}

void RaisePromise(Connection& connection, const QString& url, std::int32_t found) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    sqlite3_stmt* statement = d.statement(Raise);
    ResetOnExit reset{statement};
    BindText(statement, 1, url);
    sqlite3_bind_int(statement, 2, found);
    StepDone(d, statement, QStringLiteral("raise the promise of a link"));
}

void DropPromise(Connection& connection, const QString& url) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    sqlite3_stmt* statement = d.statement(Drop);
    ResetOnExit reset{statement};
    BindText(statement, 1, url);
    StepDone(d, statement, QStringLiteral("drop the promise of a visited link"));
}

std::vector<PromisedLink> MostPromising(Connection& connection, std::size_t count) {
    Connection::Impl& d = OpenImpl(connection);
    std::vector<PromisedLink> links;
    if (count == 0)
        return links;
    sqlite3_stmt* statement = d.statement(Best);
    ResetOnExit reset{statement};
    sqlite3_bind_int64(statement, 1, std::int64_t(std::min<std::size_t>(count, INT64_MAX)));
    StepRows(d, statement, QStringLiteral("read the most promising links"), [&](sqlite3_stmt* row) {
        links.push_back(PromisedLink{sqlite3_column_int64(row, 0), ColumnText(row, 1)});
    });
    return links;
}

std::int64_t CountWalkStops(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    sqlite3_stmt* statement = d.statement(CountStops);
    ResetOnExit reset{statement};
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        d.fail(rc, QStringLiteral("count the unvisited links"));
    const std::int64_t count = sqlite3_column_int64(statement, 0);
    d.confirmUnchanged();
    return count;
}

} // namespace spindrel::store
