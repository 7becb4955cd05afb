#include "store/Recordset.h"

#include "store/ConnectionImpl.h"
#include "store/Failure.h"
#include "store/FieldValues.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
// report's relevance with insertion order among equals.
struct QuerySql {
    const Table* table;
    const char* sql;
};

QuerySql sqlOf(Query query) {
    switch (query) {
    case Query::Keywords:
        return {&Keywords, "SELECT rowid, keyword, importance FROM keywords ORDER BY rowid"};
    case Query::Links:
        return {&Links,
                "SELECT rowid, URL, starting, relevance, searched FROM links ORDER BY rowid"};
    case Query::RelevantLinks:
        return {&Links, "SELECT rowid, URL, starting, relevance, searched FROM links WHERE "
                        "relevance > 0 ORDER BY relevance, rowid"};
    }
    return {&Links, "SELECT rowid, URL, starting, relevance, searched FROM links ORDER BY rowid"};
}

struct Row {
    std::int64_t rowid = 0;
    std::array<QVariant, MaxColumns> values;
    std::uint8_t unreadable = 0; // columns whose stored value is not of the field's kind
};

// Resets a cached statement when its use ends, so that it holds no lock between uses.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

QString columnText(sqlite3_stmt* statement, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
}

// The value of a stored column as its field reads it; invalid when it cannot be read so.
QVariant readColumn(FieldKind kind, sqlite3_stmt* statement, int index) {
    const int type = sqlite3_column_type(statement, index);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::Text:
        return QVariant(columnText(statement, index));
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
            return fieldValueOf(kind, QVariant(columnText(statement, index)), QLatin1StringView());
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

// Equal texts are stored as equal bytes, so a text equal to a known URL is refused as the
// engine would refuse it; comparing texts spares converting each to UTF-8.
std::uint64_t urlHash(const QString& url) {
    return qHash(url);
}

// Whether the file's links table refuses a repeated URL by exactly the rule a known URL stands
// for: one unique, whole-table index on URL alone comparing bytes, and no trigger that could
// fail an insertion first.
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
    std::vector<Row> rows;
    std::size_t position = 0; // rows.size() stands after the last row

    // The UPDATE text for each set of changed columns, made once: a crawl stores the same two
    // columns after every visit.
    std::array<QByteArray, 1u << MaxColumns> updateTexts;

    // Edits of rows[position] not yet stored, and the row as stored before them.
    std::uint8_t pendingColumns = 0;
    Row stored;

    // The row that AddNew began, until Update stores or drops it.
    bool adding = false;
    Row added;
    std::size_t positionBeforeAdd = 0;

    // The rows of links by the hash of their URL as stored (UTF-8), for the URLs known to be in
    // the table: a new row with one of them is refused without asking the engine, which would
    // refuse it the same way. Used only when the table's rule is the plain unique URL.
    bool knowsUrls = false;
    std::unordered_multimap<std::uint64_t, std::uint32_t> knownUrls;

    // The rows at which MoveToNextEqual, with the field and value it was last given, stops:
    // kept up to date as rows change, so that stepping over thousands of visited links costs a
    // scan of bytes instead of a comparison of dates per row.
    struct StopIndex {
        bool built = false;
        std::size_t column = 0;
        QVariant value;
        std::vector<std::uint8_t> stops;
    } stopIndex;

    bool stopsAt(const Row& row, std::size_t column, const QVariant& value) const {
        return (row.unreadable & (1u << column)) || row.values[column] == value;
    }

    void refreshStop(std::size_t index) {
        if (stopIndex.built && index < stopIndex.stops.size())
            stopIndex.stops[index] = stopsAt(rows[index], stopIndex.column, stopIndex.value);
    }

    const std::vector<std::uint8_t>& stopsFor(std::size_t column, const QVariant& value) {
        if (!stopIndex.built || stopIndex.column != column || stopIndex.value != value) {
            stopIndex.built = true;
            stopIndex.column = column;
            stopIndex.value = value;
            stopIndex.stops.resize(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                stopIndex.stops[i] = stopsAt(rows[i], column, value);
        }
        return stopIndex.stops;
    }

    Connection::Impl& db() const { return connection->impl(); }

    bool isKnownUrl(const QString& url) const {
        auto [first, last] = knownUrls.equal_range(urlHash(url));
        for (auto it = first; it != last; ++it) {
            const QVariant& known = rows[it->second].values[0];
            if (known.typeId() == QMetaType::QString &&
                *static_cast<const QString*>(known.constData()) == url)
                return true;
        }
        return false;
    }

    void knowUrl(const QString& url, std::size_t row) {
        knownUrls.emplace(urlHash(url), std::uint32_t(row));
    }

    void forgetUrl(const QString& url, std::size_t row) {
        auto [first, last] = knownUrls.equal_range(urlHash(url));
        for (auto it = first; it != last; ++it)
            if (it->second == row) {
                knownUrls.erase(it);
                return;
            }
    }

    void requireOpen() const {
        if (!table)
            throw Failure(ObjectClosedCode,
                          QStringLiteral("Operation is not allowed when the recordset is closed."));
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
        return position < rows.size() ? &rows[position] : nullptr;
    }

    [[noreturn]] void noCurrentRow() const {
        throw Failure(NoCurrentRowCode,
                      QStringLiteral("There is no current row: the recordset stands after its "
                                     "last row."));
    }

    [[noreturn]] void failStore(sqlite3_stmt* statement, int rc, const Row& row,
                                const QString& doing) const {
        const int extended = sqlite3_extended_errcode(sqlite3_db_handle(statement));
        if (table == &Links &&
            (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY))
            throw duplicateFailure(row);
        db().fail(rc, doing);
    }

    // Stores the pending edits of the current row with one UPDATE. When that fails, the edits
    // are dropped and the row shows its stored values again, so that a caller that retries the
    // move cannot stall on the same row for ever.
    void storePending() {
        if (pendingColumns == 0)
            return;
        Row& row = rows[position];
        QByteArray& sql = updateTexts[pendingColumns];
        if (sql.isEmpty()) {
            sql = "UPDATE ";
            sql += table->name.data();
            sql += " SET ";
            bool first = true;
            for (std::size_t i = 0; i < table->columnCount; ++i) {
                if (!(pendingColumns & (1u << i)))
                    continue;
                if (!first)
                    sql += ", ";
                first = false;
                sql += table->columns[i].name.data();
                sql += " = ?";
            }
            sql += " WHERE rowid = ?";
        }
        try {
            db().beforeWrite();
            sqlite3_stmt* statement =
                db().statement(std::string_view(sql.constData(), std::size_t(sql.size())));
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
            refreshStop(position);
            throw;
        }
        if (knowsUrls && (pendingColumns & 1u)) {
            if (stored.values[0].typeId() == QMetaType::QString)
                forgetUrl(stored.values[0].toString(), position);
            if (row.values[0].typeId() == QMetaType::QString)
                knowUrl(row.values[0].toString(), position);
        }
        pendingColumns = 0;
    }

    // Inserts the row that AddNew began. On success it joins the end of the walk and stays
    // current; on failure it is dropped, the row current before AddNew is current again, and
    // the failure is handed back.
    std::optional<Failure> storeAddedOrFailure() {
        adding = false;
        std::optional<Failure> failure;
        QString url;
        try {
            if (knowsUrls && added.values[0].typeId() == QMetaType::QString) {
                url = added.values[0].toString();
                // With every field given, no other rule of the table can refuse the row first.
                bool complete = true;
                for (std::size_t i = 0; i < table->columnCount; ++i)
                    complete = complete && added.values[i].isValid();
                if (complete && isKnownUrl(url))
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
                rows.push_back(std::move(added));
                if (stopIndex.built)
                    stopIndex.stops.push_back(
                        stopsAt(rows.back(), stopIndex.column, stopIndex.value));
                if (knowsUrls && !url.isNull())
                    knowUrl(url, rows.size() - 1);
            }
        } catch (const Failure& raised) {
            failure = raised;
        } catch (...) {
            position = positionBeforeAdd;
            added = Row();
            throw;
        }
        added = Row();
        if (failure)
            position = positionBeforeAdd;
        else
            position = rows.size() - 1;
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

    void load(const char* sql) {
        sqlite3_stmt* statement = db().statement(sql);
        ResetOnExit reset{statement};
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (knowsUrls && sqlite3_column_type(statement, 1) == SQLITE_TEXT) {
                // Only a URL whose stored bytes read back unchanged can be recognised again.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
                const int size = sqlite3_column_bytes(statement, 1);
                const QByteArray bytes = QByteArray::fromRawData(text, size);
                const QString url = QString::fromUtf8(bytes);
                if (url.toUtf8() == bytes)
                    knowUrl(url, rows.size());
            }
            stopIndex.built = false;
            Row& row = rows.emplace_back();
            row.rowid = sqlite3_column_int64(statement, 0);
            for (std::size_t i = 0; i < table->columnCount; ++i) {
                row.values[i] = readColumn(table->columns[i].kind, statement, int(i) + 1);
                if (!row.values[i].isValid()) {
                    row.unreadable |= std::uint8_t(1u << i);
                    // Kept for the description of the failing read.
                    if (sqlite3_column_type(statement, int(i) + 1) != SQLITE_NULL)
                        row.values[i] = QVariant(columnText(statement, int(i) + 1));
                }
            }
        }
        if (rc != SQLITE_DONE) {
            rows.clear();
            knownUrls.clear();
            db().fail(rc, QStringLiteral("read the table %1").arg(table->name));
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
    const QuerySql chosen = sqlOf(query);
    d.connection = activeConnection;
    d.table = chosen.table;
    d.knowsUrls = d.table == &Links && urlRuleIsPlain(d.db().db.get());
    try {
        d.load(chosen.sql);
        // Rows read from a file that nothing locked count only if nothing wrote meanwhile.
        d.db().confirmUnchanged();
    } catch (...) {
        d.table = nullptr;
        d.connection.reset();
        throw;
    }
    d.position = 0;
}

bool Recordset::Eof() const {
    impl_->requireOpen();
    return !impl_->adding && impl_->position >= impl_->rows.size();
}

void Recordset::MoveFirst() {
    Impl& d = *impl_;
    d.requireOpen();
    d.storeCurrent();
    d.position = 0;
}

void Recordset::MoveNext() {
    Impl& d = *impl_;
    d.requireOpen();
    if (!d.adding && d.position >= d.rows.size())
        d.noCurrentRow();
    d.storeCurrent();
    ++d.position;
}

void Recordset::MoveToNextEqual(const QString& name, const QVariant& value) {
    Impl& d = *impl_;
    d.requireOpen();
    const std::size_t column = d.columnOf(name);
    const Row* row = d.current();
    if (!row || d.stopsAt(*row, column, value))
        return;
    d.storeCurrent();
    const std::vector<std::uint8_t>& stops = d.stopsFor(column, value);
    const auto next = std::find(stops.begin() + std::ptrdiff_t(d.position + 1), stops.end(), 1);
    d.position = std::size_t(next - stops.begin());
}

std::vector<QVariant> Recordset::PeekNextEqual(const QString& name, const QVariant& value,
                                               std::size_t readIndex, std::size_t count) {
    Impl& d = *impl_;
    d.requireOpen();
    const std::size_t column = d.columnOf(name);
    const std::size_t read = d.checkedColumn(readIndex);
    std::vector<QVariant> upcoming;
    const std::size_t from = (d.adding ? d.positionBeforeAdd : d.position) + 1;
    if (count == 0 || from >= d.rows.size())
        return upcoming;
    const std::vector<std::uint8_t>& stops = d.stopsFor(column, value);
    auto next = stops.begin() + std::ptrdiff_t(from);
    while (upcoming.size() < count) {
        next = std::find(next, stops.end(), 1);
        if (next == stops.end())
            break;
        const Row& row = d.rows[std::size_t(next - stops.begin())];
        upcoming.push_back((row.unreadable & (1u << read)) ? QVariant() : row.values[read]);
        ++next;
    }
    return upcoming;
}

QVariant Recordset::Fields(const QString& name) const {
    impl_->requireOpen();
    return FieldsAt(impl_->columnOf(name));
}

QVariant Recordset::FieldsAt(std::size_t index) const {
    Impl& d = *impl_;
    d.requireOpen();
    const std::size_t column = d.checkedColumn(index);
    const Row* row = d.current();
    if (!row)
        d.noCurrentRow();
    if (row->unreadable & (1u << column)) {
        const QVariant& raw = row->values[column];
        throw Failure(TypeMismatchCode,
                      QStringLiteral("The field %1 holds %2, which cannot be read as its kind.")
                          .arg(d.table->columns[column].name, raw.isValid()
                                                                  ? u'"' + raw.toString() + u'"'
                                                                  : QStringLiteral("no value")));
    }
    return row->values[column];
}

void Recordset::Collect(const QString& name, const QVariant& value) {
    impl_->requireOpen();
    CollectAt(impl_->columnOf(name), value);
}

void Recordset::CollectAt(std::size_t index, const QVariant& value) {
    Impl& d = *impl_;
    d.requireOpen();
    const std::size_t column = d.checkedColumn(index);
    Row* row = d.current();
    if (!row)
        d.noCurrentRow();
    const Column& field = d.table->columns[column];
    QVariant converted = fieldValueOf(field.kind, value, field.name);
    if (!d.adding && d.pendingColumns == 0)
        d.stored = *row;
    if (!d.adding)
        d.pendingColumns |= std::uint8_t(1u << column);
    row->values[column] = std::move(converted);
    row->unreadable &= std::uint8_t(~(1u << column));
    if (!d.adding)
        d.refreshStop(d.position);
}

void Recordset::AddNew() {
    Impl& d = *impl_;
    d.requireOpen();
    d.storeCurrent();
    d.positionBeforeAdd = d.position;
    d.added = Row();
    d.adding = true;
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
