#include "store/Recordset.h"

#include "store/UrlHash.h"

#include "failure/Failure.h"
#include "store/ConnectionImpl.h"
#include "store/Dates.h"
#include "store/FieldValues.h"
#include "store/StatementUse.h"
#include "store/WalkIndex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spindrel::store {

namespace {

constexpr std::size_t MaxColumns = 4;

struct Column {
    QLatin1StringView name;
    FieldKind kind;
};

struct Table {
    QLatin1StringView name;
    std::array<Column, MaxColumns> columns;
    std::size_t columnCount;
    const char* insert;
};

const Table Links{QLatin1StringView("links"),
                  {{{QLatin1StringView("URL"), FieldKind::Text},
                    {QLatin1StringView("starting"), FieldKind::Flag},
                    {QLatin1StringView("relevance"), FieldKind::Int32},
                    {QLatin1StringView("searched"), FieldKind::Date}}},
                  4,
                  "INSERT INTO links (URL, starting, relevance, searched) VALUES (?1, ?2, ?3, ?4)"};
const Table Keywords{QLatin1StringView("keywords"),
                     {{{QLatin1StringView("keyword"), FieldKind::Text},
                       {QLatin1StringView("importance"), FieldKind::Int16}}},
                     2,
                     "INSERT INTO keywords (keyword, importance) VALUES (?1, ?2)"};

// The SQL of each query, which delivers its rows in a fixed order: insertion order, or the
// report's relevance with insertion order among equals. Queries in insertion order are walked
// by rowid, a row at a time, so that nothing but the current row is held; the report's query
// is sorted once and its rows read one after another.
struct QuerySql {
    const Table* table;
    const char* first; // the first row; in insertion order with ?1 the rowid to start after
    const char* after;
    const char* at = nullptr; // the row with the rowid ?1; for queries in insertion order
};

QuerySql sqlOf(Query query) {
    switch (query) {
    case Query::Keywords:
        return {&Keywords, "SELECT rowid, keyword, importance FROM keywords ORDER BY rowid LIMIT 1",
                "SELECT rowid, keyword, importance FROM keywords WHERE rowid > ?1 ORDER BY rowid "
                "LIMIT 1",
                "SELECT rowid, keyword, importance FROM keywords WHERE rowid = ?1"};
    case Query::Links:
        break;
    case Query::RelevantLinks:
        // The unary + keeps the sort, so that every row is read at the first step.
        return {&Links,
                "SELECT rowid, URL, starting, relevance, searched FROM links WHERE "
                "relevance > 0 ORDER BY +relevance, rowid",
                nullptr};
    case Query::DoubtfulRelevantLinks:
        return {&Links,
                "SELECT rowid, URL, starting, relevance, searched FROM links WHERE relevance > 0 "
                "AND (URL IS NULL OR typeof(relevance) <> 'integer' OR relevance NOT BETWEEN "
                "-2147483648 AND 2147483647) ORDER BY +relevance, rowid",
                nullptr};
    }
    return {&Links,
            "SELECT rowid, URL, starting, relevance, searched FROM links ORDER BY rowid LIMIT 1",
            "SELECT rowid, URL, starting, relevance, searched FROM links WHERE rowid > ?1 ORDER BY "
            "rowid LIMIT 1",
            "SELECT rowid, URL, starting, relevance, searched FROM links WHERE rowid = ?1"};
}

// The rows the walk stops at, after the rowid ?1, at most ?2 of them; and how many there are.
constexpr const char* WalkStopsAfter =
    "SELECT rowid, URL, starting, relevance, searched FROM "
    "links WHERE " SPINDREL_WALK_STOP " = 1 AND " SPINDREL_WALK_STOP
    " AND rowid > ?1 ORDER BY rowid LIMIT ?2";
constexpr const char* WalkStopsCount = "SELECT count(*) FROM links WHERE " SPINDREL_WALK_STOP
                                       " = 1 AND " SPINDREL_WALK_STOP " AND rowid > ?1";
constexpr const char* UrlPresent = "SELECT 1 FROM links WHERE URL = ?1";

struct Row {
    std::int64_t rowid = 0;
    std::array<QVariant, MaxColumns> values;
    std::uint8_t unreadable = 0; // columns whose stored value is not of the field's kind
};

// The value of a stored column as its field reads it; invalid when it cannot be read so.
QVariant readColumn(FieldKind kind, sqlite3_stmt* statement, int index) {
    const int type = sqlite3_column_type(statement, index);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::Text:
        return QVariant(ColumnText(statement, index));
    case FieldKind::Flag:
    case FieldKind::Int32:
    case FieldKind::Int16:
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 number = sqlite3_column_int64(statement, index);
            if (kind == FieldKind::Flag)
                return QVariant(number != 0);
            const sqlite3_int64 low = kind == FieldKind::Int16 ? -32768 : INT32_MIN;
            const sqlite3_int64 high = kind == FieldKind::Int16 ? 32767 : INT32_MAX;
            if (number < low || number > high)
                return {};
            return QVariant(static_cast<int>(number));
        }
        try {
            return fieldValueOf(kind, QVariant(ColumnText(statement, index)), QLatin1StringView());
        } catch (const Failure&) {
            return {};
        }
    case FieldKind::Date:
        if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            if (auto date = dateFromStored(text, sqlite3_column_bytes(statement, index)))
                return QVariant(*date);
        }
        return {};
    }
    return {};
}

void bindValue(sqlite3_stmt* statement, int index, FieldKind kind, const QVariant& value) {
    if (!value.isValid()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Date: {
        const QByteArray utf8 = kind == FieldKind::Text
                                    ? value.toString().toUtf8()
                                    : storedDateText(value.toDateTime()).toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
        return;
    }
    case FieldKind::Flag:
        sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
        return;
    case FieldKind::Int32:
    case FieldKind::Int16:
        sqlite3_bind_int(statement, index, value.toInt());
        return;
    }
}

QString describeDuplicate(const QString& url) {
    return QStringLiteral("The link \"") + url +
           QStringLiteral("\" is already in the search; a search holds each link once.");
}

Failure duplicateFailure(const Row& row) {
    return Failure(DuplicateLinkCode, &describeDuplicate, row.values[0].toString());
}

// Whether the file's links table refuses a repeated URL by exactly the rule that looking the URL
// up stands for: one unique, whole-table index on URL alone comparing bytes, and no trigger that
// could fail an insertion first.
bool urlRuleIsPlain(sqlite3* db) {
    const char* sql =
        "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
        "lower(tbl_name) = 'links'), "
        "(SELECT count(*) FROM pragma_index_list('links') AS il WHERE il.\"unique\" = 1 AND "
        "il.partial = 0 AND (SELECT count(*) FROM pragma_index_xinfo(il.name) WHERE key = 1) = 1 "
        "AND EXISTS (SELECT 1 FROM pragma_index_xinfo(il.name) WHERE key = 1 AND "
        "lower(name) = 'url' AND upper(coll) = 'BINARY'))";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    StatementHandle statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        return false;
    return sqlite3_column_int(raw, 0) == 0 && sqlite3_column_int(raw, 1) > 0;
}

} // namespace

struct Recordset::Impl {
    std::shared_ptr<Connection> connection;
    const Table* table = nullptr;
    QuerySql sql{};

    // The current row, which alone is held; none when the cursor stands after the last row.
    Row row;
    bool atEnd = true;

    // The report's query: its statement stays open while its rows are read. Declared after
    // connection, so that it is finalized before the connection closes.
    StatementHandle stream;
    // A row was added during the report's walk: it stands last, as it joined the walk's end.
    bool streamLeft = false;

    // A read that failed midway: the walk cannot go on, and every later step fails with it.
    std::optional<Failure> broken;

    // The UPDATE text for each set of changed columns, made once: a crawl stores the same two
    // columns after every visit.
    std::array<QByteArray, 1u << MaxColumns> updateTexts;

    // Edits of the current row not yet stored, and the row as stored before them.
    std::uint8_t pendingColumns = 0;
    Row stored;

    // The row that AddNew began, until Update stores or drops it, and the row current before.
    bool adding = false;
    Row added;
    Row beforeAdd;
    bool beforeAddAtEnd = true;

    // Whether a new row's URL can be looked up in the table's own unique index instead of
    // being refused by a failing insertion.
    bool plainUrlRule = false;

    bool streaming() const { return sql.after == nullptr; }

    bool stopsAt(const Row& candidate, std::size_t column, const QVariant& value) const {
        return (candidate.unreadable & (1u << column)) || candidate.values[column] == value;
    }

    // Whether (column, value) is the walk's own stop, which the walk index finds.
    bool isWalkStop(std::size_t column, const QVariant& value) const {
        static const QVariant never(NeverSearched());
        return table == &Links && !streaming() && column == SearchedField && value == never;
    }

    Connection::Impl& db() const { return connection->impl(); }

    void requireOpen() const {
        if (!table)
            throw Failure(ObjectClosedCode,
                          QStringLiteral("Operation is not allowed when the recordset is closed."));
    }

    void requireReadable() const {
        requireOpen();
        if (broken)
            throw *broken;
    }

    std::size_t columnOf(const QString& name) const {
        for (std::size_t i = 0; i < table->columnCount; ++i)
            if (name.compare(table->columns[i].name, Qt::CaseInsensitive) == 0)
                return i;
        throw Failure(FieldNotFoundCode,
                      QStringLiteral("The table %1 has no field \"%2\".").arg(table->name, name));
    }

    std::size_t checkedColumn(std::size_t index) const {
        if (index >= table->columnCount)
            throw Failure(
                FieldNotFoundCode,
                QStringLiteral("The table %1 has no field number %2.").arg(table->name).arg(index));
        return index;
    }

    Row* current() {
        if (adding)
            return &added;
        return atEnd ? nullptr : &row;
    }

    [[noreturn]] void noCurrentRow() const {
        throw Failure(NoCurrentRowCode,
                      QStringLiteral("There is no current row: the recordset stands after its "
                                     "last row."));
    }

    [[noreturn]] void failStore(sqlite3_stmt* statement, int rc, const Row& failed,
                                const QString& doing) const {
        const int extended = sqlite3_extended_errcode(sqlite3_db_handle(statement));
        if (table == &Links &&
            (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY))
            throw duplicateFailure(failed);
        db().fail(rc, doing);
    }

    // A read of the table that failed: the walk stays broken, since the rows after the current
    // one can no longer be told.
    [[noreturn]] void failRead(int rc) {
        try {
            db().fail(rc, QStringLiteral("read the table %1").arg(table->name));
        } catch (const Failure& failure) {
            broken = failure;
            throw;
        }
    }

    void readRow(sqlite3_stmt* statement, Row& into) const {
        into = Row();
        into.rowid = sqlite3_column_int64(statement, 0);
        for (std::size_t i = 0; i < table->columnCount; ++i) {
            into.values[i] = readColumn(table->columns[i].kind, statement, int(i) + 1);
            if (!into.values[i].isValid()) {
                into.unreadable |= std::uint8_t(1u << i);
                // Kept for the description of the failing read.
                if (sqlite3_column_type(statement, int(i) + 1) != SQLITE_NULL)
                    into.values[i] = QVariant(ColumnText(statement, int(i) + 1));
            }
        }
    }

    // Reads rows of a statement whose bindings are set, into found, at most count of them, each
    // after the rowid after. A damaged table can give rows out of order, which would walk it
    // round in circles: the read fails as damaged instead.
    void readRows(sqlite3_stmt* statement, std::vector<Row>& found, std::size_t count,
                  std::optional<std::int64_t> after) {
        ResetOnExit reset{statement};
        int rc = SQLITE_ROW;
        while (found.size() < count && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            Row& read = found.emplace_back();
            readRow(statement, read);
            if (after && read.rowid <= *after)
                failRead(SQLITE_CORRUPT);
            after = read.rowid;
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failRead(rc);
    }

    // The row after the rowid after in insertion order, or the first with none.
    std::optional<Row> rowAfter(std::optional<std::int64_t> after) {
        sqlite3_stmt* statement = db().statement(after ? sql.after : sql.first);
        if (after)
            sqlite3_bind_int64(statement, 1, *after);
        std::vector<Row> found;
        readRows(statement, found, 1, after);
        if (found.empty())
            return std::nullopt;
        return std::move(found.front());
    }

    // The walk's stops after the rowid after, at most count of them, through the walk index.
    std::vector<Row> walkStopsAfter(std::int64_t after, std::size_t count) {
        sqlite3_stmt* statement = db().statement(WalkStopsAfter);
        sqlite3_bind_int64(statement, 1, after);
        sqlite3_bind_int64(statement, 2, std::int64_t(std::min<std::size_t>(count, INT64_MAX)));
        std::vector<Row> found;
        readRows(statement, found, count, after);
        return found;
    }

    void place(std::optional<Row> next) {
        atEnd = !next;
        row = next ? std::move(*next) : Row();
    }

    // The next row of the report's query, or the end.
    void stepStream() {
        if (streamLeft) {
            streamLeft = false;
            sqlite3_reset(stream.get());
            place(std::nullopt);
            return;
        }
        const int rc = sqlite3_step(stream.get());
        if (rc == SQLITE_ROW) {
            atEnd = false;
            readRow(stream.get(), row);
            return;
        }
        // Ended: the statement holds no lock from here on.
        sqlite3_reset(stream.get());
        place(std::nullopt);
        if (rc != SQLITE_DONE)
            failRead(rc);
    }

    void startStream() {
        sqlite3_reset(stream.get());
        streamLeft = false;
        stepStream();
        // Every row was read by the sort of the first step.
        db().confirmUnchanged();
    }

    void toFirst() {
        if (streaming())
            startStream();
        else
            place(rowAfter(std::nullopt));
    }

    void toNext() {
        if (streaming())
            stepStream();
        else
            place(rowAfter(row.rowid));
    }

    // Stores the pending edits of the current row with one UPDATE. When that fails, the edits
    // are dropped and the row shows its stored values again, so that a caller that retries the
    // move cannot stall on the same row for ever.
    void storePending() {
        if (pendingColumns == 0)
            return;
        QByteArray& text = updateTexts[pendingColumns];
        if (text.isEmpty()) {
            text = "UPDATE ";
            text += table->name.data();
            text += " SET ";
            bool first = true;
            for (std::size_t i = 0; i < table->columnCount; ++i) {
                if (!(pendingColumns & (1u << i)))
                    continue;
                if (!first)
                    text += ", ";
                first = false;
                text += table->columns[i].name.data();
                text += " = ?";
            }
            text += " WHERE rowid = ?";
        }
        try {
            db().beforeWrite();
            sqlite3_stmt* statement =
                db().statement(std::string_view(text.constData(), std::size_t(text.size())));
            ResetOnExit reset{statement};
            int index = 1;
            for (std::size_t i = 0; i < table->columnCount; ++i)
                if (pendingColumns & (1u << i))
                    bindValue(statement, index++, table->columns[i].kind, row.values[i]);
            sqlite3_bind_int64(statement, index, row.rowid);
            const int rc = sqlite3_step(statement);
            if (rc != SQLITE_DONE)
                failStore(statement, rc, row, QStringLiteral("store the changed row"));
        } catch (...) {
            row = stored;
            pendingColumns = 0;
            throw;
        }
        pendingColumns = 0;
    }

    // URLs known to be stored, so that a link found again and again (a site's menus are on
    // every page) is told a duplicate without asking the database. Rows are never deleted while
    // a walk runs, and a visit that is given up ends the run; emptied when full, so it stays
    // small however large the table. Beside each, a number its user keeps (NoteOfStoredUrl).
    static constexpr std::size_t KnownUrlsLimit = 8192;
    std::unordered_map<QString, std::int32_t, UrlHash, UrlEqual> knownUrls;

    std::int32_t& rememberUrl(const QString& url) {
        if (knownUrls.size() >= KnownUrlsLimit)
            knownUrls.clear();
        return knownUrls.try_emplace(url, 0).first->second;
    }

    bool urlPresent(const QString& url) {
        if (knownUrls.count(url) != 0)
            return true;
        const QByteArray utf8 = url.toUtf8();
        sqlite3_stmt* statement = db().statement(UrlPresent);
        ResetOnExit reset{statement};
        sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            db().fail(rc, QStringLiteral("look up the link"));
        if (rc != SQLITE_ROW)
            return false;
        rememberUrl(url);
        return true;
    }

    // Inserts the row that AddNew began. On success it joins the end of the walk and stays
    // current; on failure it is dropped, the row current before AddNew is current again, and
    // the failure is handed back.
    std::optional<Failure> storeAddedOrFailure() {
        adding = false;
        std::optional<Failure> failure;
        bool checkedUrl = false;
        try {
            if (plainUrlRule && added.values[0].typeId() == QMetaType::QString) {
                // With every field given, no other rule of the table can refuse the row first.
                bool complete = true;
                for (std::size_t i = 0; i < table->columnCount; ++i)
                    complete = complete && added.values[i].isValid();
                checkedUrl = complete;
                if (complete && urlPresent(added.values[0].toString()))
                    failure = duplicateFailure(added);
            }
            if (!failure) {
                db().beforeWrite();
                sqlite3_stmt* statement = db().statement(table->insert);
                ResetOnExit reset{statement};
                for (std::size_t i = 0; i < table->columnCount; ++i)
                    bindValue(statement, int(i) + 1, table->columns[i].kind, added.values[i]);
                const int rc = sqlite3_step(statement);
                if (rc != SQLITE_DONE)
                    failStore(statement, rc, added, QStringLiteral("store the new row"));
                added.rowid = sqlite3_last_insert_rowid(sqlite3_db_handle(statement));
                if (checkedUrl)
                    rememberUrl(added.values[0].toString());
            }
        } catch (const Failure& raised) {
            failure = raised;
        } catch (...) {
            row = std::move(beforeAdd);
            atEnd = beforeAddAtEnd;
            added = Row();
            throw;
        }
        if (failure) {
            row = std::move(beforeAdd);
            atEnd = beforeAddAtEnd;
        } else {
            row = std::move(added);
            atEnd = false;
            // The report's walk goes on after the row added, as a walk that holds its rows.
            streamLeft = streaming();
        }
        added = Row();
        beforeAdd = Row();
        return failure;
    }

    void storeAdded() {
        if (std::optional<Failure> failure = storeAddedOrFailure())
            throw *failure;
    }

    // Whatever the current row holds unstored: a new row, or pending edits.
    void storeCurrent() {
        if (adding)
            storeAdded();
        else
            storePending();
    }

    // The rows after the current one (or the one current before AddNew) that stop a walk for
    // (column, value), at most count of them; each is handed to take.
    template <class Take>
    void forEachStopAfter(std::size_t column, const QVariant& value, std::size_t count,
                          Take&& take) {
        const Row& from = adding ? beforeAdd : row;
        if (count == 0 || (adding ? beforeAddAtEnd : atEnd) || streaming())
            return;
        std::int64_t after = from.rowid;
        std::size_t taken = 0;
        while (taken < count) {
            std::vector<Row> found;
            if (isWalkStop(column, value)) {
                found = walkStopsAfter(after, std::min<std::size_t>(count - taken, 256));
            } else if (std::optional<Row> next = rowAfter(after)) {
                found.push_back(std::move(*next));
            }
            if (found.empty())
                return;
            for (Row& candidate : found) {
                after = candidate.rowid;
                // The index leads to the stops; what each row holds has the last word.
                if (stopsAt(candidate, column, value) && taken < count) {
                    ++taken;
                    if (!take(candidate))
                        return;
                }
            }
        }
    }
};

Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}

Recordset::~Recordset() {
    // Releasing the recordset stores the edits of its current row; a new row that Update never
    // stored is dropped. Nothing may escape a destructor, and nobody is left to tell.
    if (!impl_->table || impl_->adding)
        return;
    try {
        impl_->storePending();
    } catch (...) {
    }
}

void Recordset::Open(Query query, const std::shared_ptr<Connection>& activeConnection) {
    Impl& d = *impl_;
    if (d.table)
        throw Failure(EngineFailureCode,
                      QStringLiteral("Operation is not allowed when the recordset is open."));
    if (!activeConnection || !activeConnection->isOpen())
        throw Failure(ObjectClosedCode,
                      QStringLiteral("Cannot read the search: the connection is not open."));
    d.sql = sqlOf(query);
    d.connection = activeConnection;
    d.table = d.sql.table;
    d.broken.reset();
    try {
        d.plainUrlRule = d.table == &Links && urlRuleIsPlain(d.db().db.get());
        if (d.streaming()) {
            sqlite3_stmt* raw = nullptr;
            const int rc = sqlite3_prepare_v2(d.db().db.get(), d.sql.first, -1, &raw, nullptr);
            d.stream.reset(raw);
            if (rc != SQLITE_OK)
                d.db().fail(rc, QStringLiteral("read the table %1").arg(d.table->name));
        }
        d.toFirst();
        // Rows read from a file that nothing locked count only if nothing wrote meanwhile.
        d.db().confirmUnchanged();
    } catch (...) {
        d.stream.reset();
        d.table = nullptr;
        d.connection.reset();
        d.place(std::nullopt);
        throw;
    }
}

bool Recordset::Eof() const {
    impl_->requireReadable();
    return !impl_->adding && impl_->atEnd;
}

void Recordset::MoveFirst() {
    Impl& d = *impl_;
    d.requireOpen();
    d.storeCurrent();
    d.broken.reset();
    d.toFirst();
}

void Recordset::MoveNext() {
    Impl& d = *impl_;
    d.requireReadable();
    if (!d.adding && d.atEnd)
        d.noCurrentRow();
    d.storeCurrent();
    d.toNext();
}

void Recordset::MoveToNextEqual(const QString& name, const QVariant& value) {
    Impl& d = *impl_;
    d.requireReadable();
    const std::size_t column = d.columnOf(name);
    const Row* current = d.current();
    if (!current || d.stopsAt(*current, column, value))
        return;
    d.storeCurrent();
    if (d.streaming()) {
        do
            d.stepStream();
        while (!d.atEnd && !d.stopsAt(d.row, column, value));
        return;
    }
    std::optional<Row> next;
    d.forEachStopAfter(column, value, 1, [&](Row& stop) {
        next = std::move(stop);
        return false;
    });
    d.place(std::move(next));
}

void Recordset::MoveNextToEqual(const QString& name, const QVariant& value) {
    Impl& d = *impl_;
    d.requireReadable();
    const std::size_t column = d.columnOf(name);
    if (!d.isWalkStop(column, value)) {
        MoveNext();
        MoveToNextEqual(name, value);
        return;
    }
    if (!d.adding && d.atEnd)
        d.noCurrentRow();
    d.storeCurrent();
    std::optional<Row> next;
    d.forEachStopAfter(column, value, 1, [&](Row& stop) {
        next = std::move(stop);
        return false;
    });
    d.place(std::move(next));
}

std::int64_t Recordset::Bookmark() const {
    Impl& d = *impl_;
    d.requireOpen();
    const Row* current = d.current();
    if (!current)
        d.noCurrentRow();
    return current->rowid;
}

void Recordset::MoveToBookmark(std::int64_t bookmark) {
    Impl& d = *impl_;
    d.requireOpen();
    if (d.streaming())
        throw Failure(EngineFailureCode,
                      QStringLiteral("Operation is not allowed on a sorted recordset."));
    d.storeCurrent();
    d.broken.reset();
    sqlite3_stmt* statement = d.db().statement(d.sql.at);
    sqlite3_bind_int64(statement, 1, bookmark);
    std::vector<Row> found;
    d.readRows(statement, found, 1, std::nullopt);
    d.place(found.empty() ? std::nullopt : std::optional<Row>(std::move(found.front())));
}

std::vector<QVariant> Recordset::PeekNextEqual(const QString& name, const QVariant& value,
                                               std::size_t readIndex, std::size_t count) {
    Impl& d = *impl_;
    d.requireReadable();
    const std::size_t column = d.columnOf(name);
    const std::size_t read = d.checkedColumn(readIndex);
    std::vector<QVariant> upcoming;
    d.forEachStopAfter(column, value, count, [&](Row& stop) {
        upcoming.push_back((stop.unreadable & (1u << read)) ? QVariant() : stop.values[read]);
        return true;
    });
    return upcoming;
}

std::int64_t Recordset::CountNextEqual(const QString& name, const QVariant& value) {
    Impl& d = *impl_;
    d.requireReadable();
    const std::size_t column = d.columnOf(name);
    if (d.isWalkStop(column, value)) {
        const bool none = d.adding ? d.beforeAddAtEnd : d.atEnd;
        if (none)
            return 0;
        sqlite3_stmt* statement = d.db().statement(WalkStopsCount);
        ResetOnExit reset{statement};
        sqlite3_bind_int64(statement, 1, (d.adding ? d.beforeAdd : d.row).rowid);
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            d.failRead(rc);
        return sqlite3_column_int64(statement, 0);
    }
    std::int64_t counted = 0;
    d.forEachStopAfter(column, value, std::numeric_limits<std::size_t>::max(), [&](Row&) {
        ++counted;
        return true;
    });
    return counted;
}

QVariant Recordset::Fields(const QString& name) const {
    impl_->requireOpen();
    return FieldsAt(impl_->columnOf(name));
}

QVariant Recordset::FieldsAt(std::size_t index) const {
    Impl& d = *impl_;
    d.requireOpen();
    const std::size_t column = d.checkedColumn(index);
    const Row* current = d.current();
    if (!current)
        d.noCurrentRow();
    if (current->unreadable & (1u << column)) {
        const QVariant& raw = current->values[column];
        throw Failure(TypeMismatchCode,
                      QStringLiteral("The field %1 holds %2, which cannot be read as its kind.")
                          .arg(d.table->columns[column].name, raw.isValid()
                                                                  ? u'"' + raw.toString() + u'"'
                                                                  : QStringLiteral("no value")));
    }
    return current->values[column];
}

void Recordset::Collect(const QString& name, const QVariant& value) {
    impl_->requireOpen();
    CollectAt(impl_->columnOf(name), value);
}

void Recordset::CollectAt(std::size_t index, const QVariant& value) {
    Impl& d = *impl_;
    d.requireOpen();
    const std::size_t column = d.checkedColumn(index);
    Row* current = d.current();
    if (!current)
        d.noCurrentRow();
    const Column& field = d.table->columns[column];
    QVariant converted = fieldValueOf(field.kind, value, field.name);
    if (!d.adding && d.pendingColumns == 0)
        d.stored = *current;
    if (!d.adding)
        d.pendingColumns |= std::uint8_t(1u << column);
    current->values[column] = std::move(converted);
    current->unreadable &= std::uint8_t(~(1u << column));
}

void Recordset::AddNew() {
    Impl& d = *impl_;
    d.requireOpen();
    d.storeCurrent();
    d.beforeAdd = d.row;
    d.beforeAddAtEnd = d.atEnd;
    d.added = Row();
    d.adding = true;
}

bool Recordset::StoreAndKnowDuplicate(const QString& url, std::int32_t** note) {
    Impl& d = *impl_;
    d.requireOpen();
    d.storeCurrent();
    if (!d.plainUrlRule)
        return false;
    const auto known = d.knownUrls.find(url);
    if (known == d.knownUrls.end())
        return false;
    if (note != nullptr)
        *note = &known->second;
    return true;
}

std::int32_t* Recordset::NoteOfStoredUrl(const QString& url) {
    Impl& d = *impl_;
    d.requireOpen();
    return d.plainUrlRule ? &d.rememberUrl(url) : nullptr;
}

const std::int32_t* Recordset::KnownNoteOf(QStringView url) const {
    const Impl& d = *impl_;
    if (!d.plainUrlRule)
        return nullptr;
    const auto known = d.knownUrls.find(url);
    return known == d.knownUrls.end() ? nullptr : &known->second;
}

void Recordset::Update() {
    impl_->requireOpen();
    impl_->storeCurrent();
}

std::optional<Failure> Recordset::UpdateOrFailure() {
    Impl& d = *impl_;
    try {
        d.requireOpen();
        if (d.adding)
            return d.storeAddedOrFailure();
        d.storePending();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace spindrel::store
