#include "store/PromiseTable.h"

#include "failure/Failure.h"
#include "store/ConnectionImpl.h"
#include "store/StatementUse.h"
#include "store/WalkIndex.h"

#include <algorithm>
#include <string>

namespace spindrel::store {

namespace {

constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS promise (URL TEXT NOT NULL PRIMARY KEY, promise INTEGER NOT "
    "NULL, found INTEGER NOT NULL, place INTEGER NOT NULL, finder INTEGER NOT NULL DEFAULT 0, "
    "grp INTEGER)";
// A table of the earlier layout, without finder and group, gains them.
constexpr const char* HasGroups = "SELECT 1 FROM pragma_table_info('promise') WHERE name = 'grp'";
constexpr const char* AddFinder =
    "ALTER TABLE promise ADD COLUMN finder INTEGER NOT NULL DEFAULT 0";
constexpr const char* AddGroup = "ALTER TABLE promise ADD COLUMN grp INTEGER";
// The earlier walk read the whole table in promise order; this one reads it group by group.
constexpr const char* DropOldIndex = "DROP INDEX IF EXISTS promise_order";
constexpr const char* CreateIndex =
    "CREATE INDEX IF NOT EXISTS promise_walk ON promise(grp, promise DESC, place)";
constexpr const char* CreateWalk = "CREATE TABLE IF NOT EXISTS walk (place INTEGER NOT NULL, "
                                   "finder INTEGER NOT NULL, relevance INTEGER NOT NULL)";
constexpr const char* AddMissing =
    "INSERT OR IGNORE INTO promise (URL, promise, found, place) SELECT "
    "URL, 0, 0, rowid FROM links WHERE URL IS NOT NULL AND "
    "typeof(URL) = 'text' AND " SPINDREL_WALK_STOP " = 1 AND " SPINDREL_WALK_STOP;
// Whether the rows are whole already, so that a run of a search prepared before goes to its
// first visit without going through every link: the rows hold exactly the links the walk
// stops at when both sides give the same count and the same two sums of their rows' numbers,
// each side read through an index. Any writer, this program's older versions and other
// programs too, changes those figures when it adds a link, visits one or makes one unvisited
// again: a visit and an addition each move the plain sum, as a new row's number is higher than
// every one before it, and the other sum mixes the numbers so that no natural set of edits
// keeps both. Each term is below 2^32, so that no sum can overflow.
#define SPINDREL_ROW_FIGURES(row)                                                                  \
    "count(*), sum(" row " % 4294967291), sum((" row " * 2654435761) % 4294967279)"
constexpr const char* StopFigures =
    "SELECT " SPINDREL_ROW_FIGURES("rowid") " FROM links WHERE " SPINDREL_WALK_STOP
                                            " = 1 AND " SPINDREL_WALK_STOP;
constexpr const char* PromiseFigures = "SELECT " SPINDREL_ROW_FIGURES("place") " FROM promise";
#undef SPINDREL_ROW_FIGURES
// Only the rows that were there before the missing ones were added are looked at: those rows
// are all of links the walk stops at.
constexpr const char* LastRow = "SELECT max(rowid) FROM promise";
constexpr const char* DropVisited =
    "DELETE FROM promise WHERE rowid <= ?1 AND NOT EXISTS (SELECT 1 FROM links WHERE links.URL "
    "= promise.URL AND " SPINDREL_WALK_STOP ")";
constexpr const char* Store =
    "INSERT INTO promise (URL, promise, found, place, finder, grp) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6) ON CONFLICT(URL) DO UPDATE SET promise = max(promise, excluded.promise), found = "
    "max(found, excluded.found)";
// A row is read, then changed through its rowid: a RETURNING clause would cost more than the
// read.
constexpr const char* RowOf =
    "SELECT grp, promise, place, finder, found, rowid FROM promise WHERE URL = ?1";
constexpr const char* Raise =
    "UPDATE promise SET promise = promise - found + ?2, found = ?2 WHERE rowid = ?1";
constexpr const char* Take = "DELETE FROM promise WHERE rowid = ?1";
// The promise table leads (CROSS JOIN keeps it outside); each row's link says whether the
// walk still stops there.
constexpr const char* Best =
    "SELECT links.rowid, links.URL, promise.promise FROM promise CROSS JOIN links ON "
    "links.URL = promise.URL WHERE " SPINDREL_WALK_STOP
    " ORDER BY promise.promise DESC, promise.place LIMIT ?1";
constexpr const char* BestOfGroup =
    "SELECT links.rowid, links.URL, promise.promise FROM promise CROSS JOIN links ON "
    "links.URL = promise.URL WHERE promise.grp = ?1 AND " SPINDREL_WALK_STOP
    " ORDER BY promise.promise DESC, promise.place LIMIT ?2";
// Each group's size from the index, and its first row in the index's order.
constexpr const char* GroupLeads =
    "SELECT sizes.grp, sizes.links, lead.URL, lead.promise, lead.place FROM (SELECT grp, "
    "count(*) AS links FROM promise WHERE grp IS NOT NULL GROUP BY grp) AS sizes CROSS JOIN "
    "promise AS lead ON lead.rowid = (SELECT rowid FROM promise WHERE grp = sizes.grp ORDER BY "
    "promise DESC, place LIMIT 1)";
// Read in the order of the walk's index, where the rows without a group come first.
constexpr const char* Ungrouped =
    "SELECT rowid, URL, promise, place FROM promise WHERE grp IS NULL ORDER BY promise DESC, "
    "place, rowid LIMIT ?1";
constexpr std::int64_t UngroupedBatch = 4096;
constexpr const char* SetGroup = "UPDATE promise SET grp = ?2 WHERE rowid = ?1";
// The pages a preparation over a large table goes through again and again: more than the
// engine's own 2 MiB keeps, up to 16 MiB while it lasts.
constexpr int PreparationCacheKiB = 16384;
constexpr const char* Log = "INSERT INTO walk (place, finder, relevance) VALUES (?1, ?2, ?3)";
// The visited links that no walk row names are those of neither the walk nor the index of the
// links the walk stops at: both are read whole, and the links are read only in the stretches of
// rows between theirs, so that a walk that logged every visit reads no link row for it.
constexpr const char* StopRows = "SELECT rowid FROM links WHERE " SPINDREL_WALK_STOP
                                 " = 1 AND " SPINDREL_WALK_STOP " ORDER BY rowid";
constexpr const char* WalkPlaces = "SELECT place FROM walk";
constexpr const char* LinkRowBounds =
    "SELECT (SELECT min(rowid) FROM links), (SELECT max(rowid) FROM links)";
constexpr const char* LinksBetween = "SELECT rowid, URL, relevance FROM links WHERE rowid BETWEEN "
                                     "?1 AND ?2 AND typeof(URL) = 'text' ORDER BY rowid";
// Stretches read at most, one query each; beyond, every row is read in one.
constexpr std::size_t MostStretches = 4096;
constexpr const char* Logged =
    "SELECT walk.place, links.URL, walk.finder, walk.relevance FROM walk JOIN links ON "
    "links.rowid = walk.place WHERE typeof(links.URL) = 'text' ORDER BY walk.rowid";
constexpr const char* LastLink = "SELECT max(rowid) FROM links";
constexpr const char* CountStops =
    "SELECT count(*) FROM links WHERE " SPINDREL_WALK_STOP " = 1 AND " SPINDREL_WALK_STOP;

std::int32_t columnPromise(sqlite3_stmt* row, int column) {
    return std::int32_t(sqlite3_column_int(row, column));
}

PromiseRow promiseRowOf(sqlite3_stmt* row) {
    return PromiseRow{sqlite3_column_int64(row, 0), columnPromise(row, 1),
                      sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3)};
}

std::optional<KeptPromise> storedRowOf(Connection::Impl& d, const QString& url,
                                       const QString& doing) {
    sqlite3_stmt* statement = d.statement(RowOf);
    ResetOnExit reset{statement};
    BindText(statement, 1, url);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        d.fail(rc, doing);
    return KeptPromise{promiseRowOf(statement), sqlite3_column_int64(statement, 1),
                       sqlite3_column_int64(statement, 4), sqlite3_column_int64(statement, 5)};
}

// Raises the stored row, when found is more than its finders said, and what is kept of it.
std::optional<PromiseRow> raiseRow(Connection::Impl& d, KeptPromise& kept, std::int32_t found,
                                   const QString& doing) {
    if (kept.found >= found)
        return std::nullopt;
    sqlite3_stmt* statement = d.statement(Raise);
    ResetOnExit reset{statement};
    sqlite3_bind_int64(statement, 1, kept.rowid);
    sqlite3_bind_int(statement, 2, found);
    StepDone(d, statement, doing);
    // As the engine reckons it, in 64 bits, and as a promise is read, in 32.
    kept.promise = kept.promise - kept.found + std::int64_t(found);
    kept.found = found;
    kept.row.promise = std::int32_t(kept.promise);
    return kept.row;
}

void dropRow(Connection::Impl& d, std::int64_t rowid, const QString& doing) {
    sqlite3_stmt* statement = d.statement(Take);
    ResetOnExit reset{statement};
    sqlite3_bind_int64(statement, 1, rowid);
    StepDone(d, statement, doing);
}

std::vector<PromisedLink> promisedLinks(Connection::Impl& d, sqlite3_stmt* statement) {
    std::vector<PromisedLink> links;
    StepRows(d, statement, QStringLiteral("read the most promising links"), [&](sqlite3_stmt* row) {
        links.push_back(
            PromisedLink{sqlite3_column_int64(row, 0), ColumnText(row, 1), columnPromise(row, 2)});
    });
    return links;
}

// The one number a query gives.
std::int64_t countOf(Connection::Impl& d, const char* sql, const QString& doing) {
    sqlite3_stmt* statement = d.statement(sql);
    ResetOnExit reset{statement};
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        d.fail(rc, doing);
    return sqlite3_column_int64(statement, 0);
}

// The count and the two sums of one side.
struct RowFigures {
    std::int64_t count = 0;
    std::int64_t sum = 0;
    std::int64_t mixed = 0;
    bool operator==(const RowFigures&) const = default;
};

RowFigures figuresOf(Connection::Impl& d, const char* sql, const QString& doing) {
    sqlite3_stmt* statement = d.statement(sql);
    ResetOnExit reset{statement};
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        d.fail(rc, doing);
    return RowFigures{sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
                      sqlite3_column_int64(statement, 2)};
}

// A larger page cache while a preparation lasts; the engine's own size, and the memory, are
// given back at its end.
class PreparationCache {
public:
    explicit PreparationCache(Connection::Impl& d) : d_(d) {
        sqlite3_stmt* statement = d.statement("PRAGMA cache_size");
        ResetOnExit reset{statement};
        if (sqlite3_step(statement) == SQLITE_ROW)
            kept_ = sqlite3_column_int64(statement, 0);
        setSize(-std::int64_t(PreparationCacheKiB));
    }
    ~PreparationCache() {
        setSize(kept_);
        sqlite3_db_release_memory(d_.db.get());
    }
    PreparationCache(const PreparationCache&) = delete;
    PreparationCache& operator=(const PreparationCache&) = delete;

private:
    // A cache of another size changes nothing that is stored: a refusal is let be.
    void setSize(std::int64_t size) const {
        const std::string pragma = "PRAGMA cache_size = " + std::to_string(size);
        sqlite3_exec(d_.db.get(), pragma.c_str(), nullptr, nullptr, nullptr);
    }

    Connection::Impl& d_;
    std::int64_t kept_ = -2000;
};

// The numbers a query gives, one a row, in order.
class SortedRows {
public:
    SortedRows(Connection::Impl& d, const char* sql, const QString& doing) {
        sqlite3_stmt* statement = d.statement(sql);
        ResetOnExit reset{statement};
        StepRows(d, statement, doing,
                 [&](sqlite3_stmt* row) { rows_.push_back(sqlite3_column_int64(row, 0)); });
        if (!std::is_sorted(rows_.begin(), rows_.end()))
            std::sort(rows_.begin(), rows_.end());
    }
    bool holds(std::int64_t row) const {
        return std::binary_search(rows_.begin(), rows_.end(), row);
    }
    const std::vector<std::int64_t>& rows() const { return rows_; }

private:
    std::vector<std::int64_t> rows_;
};

// Goes up the numbers of some SortedRows.
class RowCursor {
public:
    explicit RowCursor(const SortedRows& rows) : rows_(rows.rows()) {}
    // The first number at or after row; none past the last. Rows are asked for in order.
    std::optional<std::int64_t> from(std::int64_t row) {
        while (next_ < rows_.size() && rows_[next_] < row)
            ++next_;
        return next_ < rows_.size() ? std::optional<std::int64_t>(rows_[next_]) : std::nullopt;
    }

private:
    const std::vector<std::int64_t>& rows_;
    std::size_t next_ = 0;
};

// Rows first to last of links.
struct Stretch {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The stretches of the table's rows that hold none of the rows of a or b; the whole table
// when they are too many.
std::vector<Stretch> stretchesBetween(Connection::Impl& d, const SortedRows& a, const SortedRows& b,
                                      const QString& doing) {
    sqlite3_stmt* statement = d.statement(LinkRowBounds);
    ResetOnExit reset{statement};
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        d.fail(rc, doing);
    if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
        return {};
    const std::int64_t first = sqlite3_column_int64(statement, 0);
    const std::int64_t last = sqlite3_column_int64(statement, 1);
    RowCursor inA(a);
    RowCursor inB(b);
    std::vector<Stretch> stretches;
    for (std::int64_t row = first;;) {
        const std::optional<std::int64_t> nextA = inA.from(row);
        const std::optional<std::int64_t> nextB = inB.from(row);
        const std::optional<std::int64_t> taken = nextA && nextB ? std::min(*nextA, *nextB)
                                                  : nextA        ? nextA
                                                                 : nextB;
        if (!taken || *taken > last) {
            stretches.push_back(Stretch{row, last});
            break;
        }
        if (*taken > row)
            stretches.push_back(Stretch{row, *taken - 1});
        if (stretches.size() > MostStretches)
            return {Stretch{first, last}};
        if (*taken == last)
            break;
        row = *taken + 1;
    }
    return stretches;
}

std::int64_t limitOf(std::size_t count) {
    return std::int64_t(std::min<std::size_t>(count, INT64_MAX));
}

} // namespace

void PrepareBestFirstWalk(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    const QString doing = QStringLiteral("keep the promise of the unvisited links");
    d.beforeWrite();
    InTransaction(connection, [&] {
        d.execute(CreateTable, doing);
        sqlite3_stmt* has = d.statement(HasGroups);
        ResetOnExit reset{has};
        const int rc = sqlite3_step(has);
        if (rc == SQLITE_DONE) {
            d.execute(AddFinder, doing);
            d.execute(AddGroup, doing);
        } else if (rc != SQLITE_ROW) {
            d.fail(rc, doing);
        }
        d.execute(DropOldIndex, doing);
        d.execute(CreateIndex, doing);
        d.execute(CreateWalk, doing);
        if (figuresOf(d, StopFigures, doing) == figuresOf(d, PromiseFigures, doing))
            return;
        const std::int64_t lastBefore = countOf(d, LastRow, doing);
        const PreparationCache cache(d);
        d.execute(AddMissing, doing);
        if (lastBefore > 0) {
            sqlite3_stmt* drop = d.statement(DropVisited);
            ResetOnExit resetDrop{drop};
            sqlite3_bind_int64(drop, 1, lastBefore);
            StepDone(d, drop, doing);
        }
    });
}

std::optional<KeptPromise> StorePromise(Connection& connection, const QString& url,
                                        std::int32_t promise, std::int32_t found,
                                        std::int64_t place, std::int64_t finder,
                                        std::int64_t group) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    sqlite3_stmt* statement = d.statement(Store);
    ResetOnExit reset{statement};
    BindText(statement, 1, url);
    sqlite3_bind_int(statement, 2, promise);
    sqlite3_bind_int(statement, 3, found);
    sqlite3_bind_int64(statement, 4, place);
    sqlite3_bind_int64(statement, 5, finder);
    sqlite3_bind_int64(statement, 6, group);
    // A row updated instead of inserted leaves the last rowid inserted as it was; the table's
    // rowids are the engine's own, from 1 up.
    sqlite3* db = sqlite3_db_handle(statement);
    sqlite3_set_last_insert_rowid(db, 0);
    StepDone(d, statement, QStringLiteral("store the promise of a link"));
    const std::int64_t rowid = sqlite3_last_insert_rowid(db);
    if (rowid == 0)
        return std::nullopt;
    return KeptPromise{PromiseRow{group, promise, place, finder}, promise, found, rowid};
}

std::optional<PromiseRow> RaisePromise(Connection& connection, const QString& url,
                                       std::int32_t found) {
    Connection::Impl& d = OpenImpl(connection);
    const QString doing = QStringLiteral("raise the promise of a link");
    d.beforeWrite();
    std::optional<KeptPromise> stored = storedRowOf(d, url, doing);
    if (!stored)
        return std::nullopt;
    return raiseRow(d, *stored, found, doing);
}

std::optional<PromiseRow> RaiseKeptPromise(Connection& connection, KeptPromise& kept,
                                           std::int32_t found) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    return raiseRow(d, kept, found, QStringLiteral("raise the promise of a link"));
}

std::optional<PromiseRow> TakePromise(Connection& connection, const QString& url) {
    Connection::Impl& d = OpenImpl(connection);
    const QString doing = QStringLiteral("drop the promise of a visited link");
    d.beforeWrite();
    const std::optional<KeptPromise> stored = storedRowOf(d, url, doing);
    if (!stored)
        return std::nullopt;
    dropRow(d, stored->rowid, doing);
    return stored->row;
}

PromiseRow TakeKeptPromise(Connection& connection, const KeptPromise& kept) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    dropRow(d, kept.rowid, QStringLiteral("drop the promise of a visited link"));
    return kept.row;
}

std::vector<PromisedLink> MostPromising(Connection& connection, std::size_t count) {
    Connection::Impl& d = OpenImpl(connection);
    if (count == 0)
        return {};
    sqlite3_stmt* statement = d.statement(Best);
    ResetOnExit reset{statement};
    sqlite3_bind_int64(statement, 1, limitOf(count));
    return promisedLinks(d, statement);
}

std::vector<PromisedLink> MostPromisingOf(Connection& connection, std::int64_t group,
                                          std::size_t count) {
    Connection::Impl& d = OpenImpl(connection);
    if (count == 0)
        return {};
    sqlite3_stmt* statement = d.statement(BestOfGroup);
    ResetOnExit reset{statement};
    sqlite3_bind_int64(statement, 1, group);
    sqlite3_bind_int64(statement, 2, limitOf(count));
    return promisedLinks(d, statement);
}

std::vector<GroupLead> PromiseGroupLeads(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    sqlite3_stmt* statement = d.statement(GroupLeads);
    ResetOnExit reset{statement};
    std::vector<GroupLead> leads;
    StepRows(d, statement, QStringLiteral("read the most promising link of each group"),
             [&](sqlite3_stmt* row) {
                 leads.push_back(GroupLead{sqlite3_column_int64(row, 0),
                                           PromisedLink{sqlite3_column_int64(row, 4),
                                                        ColumnText(row, 2), columnPromise(row, 3)},
                                           sqlite3_column_int64(row, 1)});
             });
    // The sizes come in the order of the groups already; should the engine choose otherwise,
    // they are put in it.
    const auto byGroup = [](const GroupLead& a, const GroupLead& b) { return a.group < b.group; };
    if (!std::is_sorted(leads.begin(), leads.end(), byGroup))
        std::sort(leads.begin(), leads.end(), byGroup);
    return leads;
}

void GroupUngrouped(Connection& connection,
                    const std::function<std::int64_t(const QString& url, std::int32_t promise,
                                                     std::int64_t place)>& groupOf) {
    Connection::Impl& d = OpenImpl(connection);
    struct Row {
        std::int64_t rowid;
        std::int64_t group;
    };
    std::vector<Row> rows;
    const auto readBatch = [&] {
        rows.clear();
        sqlite3_stmt* statement = d.statement(Ungrouped);
        ResetOnExit reset{statement};
        sqlite3_bind_int64(statement, 1, UngroupedBatch);
        StepRows(d, statement, QStringLiteral("read the links without a group"),
                 [&](sqlite3_stmt* row) {
                     rows.push_back(Row{sqlite3_column_int64(row, 0),
                                        groupOf(ColumnText(row, 1), columnPromise(row, 2),
                                                sqlite3_column_int64(row, 3))});
                 });
    };
    readBatch();
    if (rows.empty())
        return;
    d.beforeWrite();
    InTransaction(connection, [&] {
        const PreparationCache cache(d);
        sqlite3_stmt* statement = d.statement(SetGroup);
        for (; !rows.empty(); readBatch()) {
            // In the table's order, each write goes to the page after the last one's.
            std::sort(rows.begin(), rows.end(),
                      [](const Row& a, const Row& b) { return a.rowid < b.rowid; });
            for (const Row& row : rows) {
                ResetOnExit reset{statement};
                sqlite3_bind_int64(statement, 1, row.rowid);
                sqlite3_bind_int64(statement, 2, row.group);
                StepDone(d, statement, QStringLiteral("give a link its group"));
            }
        }
    });
}

void LogWalkVisit(Connection& connection, std::int64_t place, std::int64_t finder,
                  std::int32_t relevance) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    sqlite3_stmt* statement = d.statement(Log);
    ResetOnExit reset{statement};
    sqlite3_bind_int64(statement, 1, place);
    sqlite3_bind_int64(statement, 2, finder);
    sqlite3_bind_int(statement, 3, relevance);
    StepDone(d, statement, QStringLiteral("keep the walk's visit"));
}

void ForEachWalkVisit(
    Connection& connection,
    const std::function<void(std::int64_t place, const QString& url, std::int64_t finder,
                             std::int32_t relevance)>& take) {
    Connection::Impl& d = OpenImpl(connection);
    const QString doing = QStringLiteral("read the walk's visits");
    {
        const SortedRows stops(d, StopRows, doing);
        const SortedRows logged(d, WalkPlaces, doing);
        sqlite3_stmt* statement = d.statement(LinksBetween);
        for (const Stretch& stretch : stretchesBetween(d, stops, logged, doing)) {
            ResetOnExit reset{statement};
            sqlite3_bind_int64(statement, 1, stretch.first);
            sqlite3_bind_int64(statement, 2, stretch.last);
            StepRows(d, statement, doing, [&](sqlite3_stmt* row) {
                const std::int64_t place = sqlite3_column_int64(row, 0);
                if (!stops.holds(place) && !logged.holds(place))
                    take(place, ColumnText(row, 1), 0, columnPromise(row, 2));
            });
        }
    }
    sqlite3_stmt* statement = d.statement(Logged);
    ResetOnExit reset{statement};
    StepRows(d, statement, doing, [&](sqlite3_stmt* row) {
        take(sqlite3_column_int64(row, 0), ColumnText(row, 1), sqlite3_column_int64(row, 2),
             columnPromise(row, 3));
    });
}

std::int64_t LastLinkRow(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    const std::int64_t last = countOf(d, LastLink, QStringLiteral("read the size of the links"));
    d.confirmUnchanged();
    return last;
}

std::int64_t CountWalkStops(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    sqlite3_stmt* statement = d.statement(CountStops);
    ResetOnExit reset{statement};
    // A count without GROUP BY yields exactly one row, 0 for an empty table, so any result but
    // SQLITE_ROW is a failure.
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        d.fail(rc, QStringLiteral("count the unvisited links"));
    const std::int64_t count = sqlite3_column_int64(statement, 0);
    // The count is handed back only once it is confirmed that nothing wrote to the file during the
    // read.
    d.confirmUnchanged();
    return count;
}

} // namespace spindrel::store
