/*
 * Keeps the table visits of a search file: creates it, adds records, reads them back whole or in
 * summary, and undoes failed visits so that their links can be visited again. The readers and the
 * reset ask HasVisitTable first and take a file without the table as one without visits, while
 * WriteVisitRecord needs the table to be there. Prepared statements come from the connection's
 * cache and are put under a ResetOnExit before anything is bound, so that a failure also leaves
 * them clean. Keyword counts travel as JSON text in one column, which countsText writes and
 * KeywordCountsFromStored reads.
 */
#include "store/VisitTable.h"

#include "failure/Failure.h"
#include "store/ConnectionImpl.h"
#include "store/Dates.h"
#include "store/FieldValues.h"
#include "store/JsonString.h"
#include "store/StatementUse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>

namespace spindrel::store {

namespace {

// Nothing here makes URL unique, so one record per link rests on the callers. Only relevance may
// be NULL, for a visit without a score.
constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS visits ("
    "URL TEXT NOT NULL, visited TEXT NOT NULL, final_url TEXT NOT NULL, "
    "status INTEGER NOT NULL, content_type TEXT NOT NULL, bytes INTEGER NOT NULL, "
    "milliseconds INTEGER NOT NULL, outcome TEXT NOT NULL, detail TEXT NOT NULL, "
    "title TEXT NOT NULL, relevance INTEGER, counts TEXT NOT NULL)";

constexpr const char* InsertRecord =
    "INSERT INTO visits (URL, visited, final_url, status, content_type, bytes, "
    "milliseconds, outcome, detail, title, relevance, counts) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// A macro, so that both queries are literals joined at compile time with one column order.
// ForEachVisitRecord reads the columns by number, 0 to 11, and must change with it.
#define SPINDREL_RECORD_COLUMNS                                                                    \
    "SELECT URL, visited, final_url, status, content_type, bytes, milliseconds, outcome, "         \
    "detail, title, relevance, counts FROM visits "
// ?1: at most this many, -1 for all.
constexpr const char* SelectRecords = SPINDREL_RECORD_COLUMNS "ORDER BY rowid LIMIT ?1";
constexpr const char* SelectFailedRecords =
    SPINDREL_RECORD_COLUMNS "WHERE outcome <> 'scored' ORDER BY rowid LIMIT ?1";
#undef SPINDREL_RECORD_COLUMNS

constexpr const char* CountOutcomes =
    "SELECT outcome, status, count(*) FROM visits GROUP BY outcome, status";
constexpr const char* SelectUrls = "SELECT URL FROM visits";

constexpr const char* TableExists =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'visits'";

// The failed visits chosen: ?1 the outcome or NULL for any failure, ?2 the status or NULL.
#define SPINDREL_FAILED_VISITS                                                                     \
    "outcome <> 'scored' AND (?1 IS NULL OR outcome = ?1) AND (?2 IS NULL OR status = ?2)"
// This statement and DropRecords share one condition, so the records dropped are the ones whose
// URLs were looked up here. The new stamp is ?3, which leaves ?1 and ?2 to mean the same in both.
constexpr const char* ResetLinks = "UPDATE links SET searched = ?3 WHERE URL IN (SELECT URL FROM "
                                   "visits WHERE " SPINDREL_FAILED_VISITS ")";
constexpr const char* DropRecords = "DELETE FROM visits WHERE " SPINDREL_FAILED_VISITS;
#undef SPINDREL_FAILED_VISITS

// Written as a JSON document would write it (keys in order), at a small part of its cost.
QString countsText(const std::vector<KeywordCount>& counts) {
    QString text;
    text.reserve(2 + qsizetype(counts.size()) * 40);
    text += u'[';
    for (const KeywordCount& count : counts) {
        // Before the first count the text is the opening bracket alone, so a length above 1 means
        // that a count precedes this one.
        if (text.size() > 1)
            text += u',';
        text += QLatin1StringView("{\"count\":");
        text += QString::number(count.count);
        text += QLatin1StringView(",\"keyword\":");
        AppendJsonString(text, count.keyword);
        text += u'}';
    }
    // A count of 3 for tea gives [{"count":3,"keyword":"tea"}]. Without counts the text is [],
    // which satisfies the NOT NULL column and reads back as an empty list.
    text += u']';
    return text;
}

} // namespace

void AddVisitTable(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    d.execute(CreateTable, QStringLiteral("add the table of visits"));
}

void WriteVisitRecord(Connection& connection, const VisitRecord& record) {
    Connection::Impl& d = OpenImpl(connection);
    d.beforeWrite();
    sqlite3_stmt* insert = d.statement(InsertRecord);
    ResetOnExit reset{insert};
    BindText(insert, 1, record.url);
    BindText(insert, 2, storedDateText(record.visited));
    BindText(insert, 3, record.finalUrl);
    sqlite3_bind_int64(insert, 4, record.status);
    BindText(insert, 5, record.contentType);
    sqlite3_bind_int64(insert, 6, record.bytes);
    sqlite3_bind_int64(insert, 7, record.milliseconds);
    BindText(insert, 8, record.outcome);
    BindText(insert, 9, record.detail);
    BindText(insert, 10, record.title);
    // A parameter left unbound is NULL, and the previous use cleared its bindings, so a record
    // without a score does not take over the one stored before it.
    if (record.relevance)
        sqlite3_bind_int64(insert, 11, *record.relevance);
    BindText(insert, 12, countsText(record.counts));
    StepDone(d, insert, QStringLiteral("store the record of a visit"));
}

bool HasVisitTable(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    sqlite3_stmt* query = d.statement(TableExists);
    ResetOnExit reset{query};
    const int rc = sqlite3_step(query);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        d.fail(rc, QStringLiteral("look for the table of visits"));
    return false;
}

namespace {

// Reads counts in the compact form that countsText writes (and Qt's JSON document wrote before
// it), [{"count":N,"keyword":"TEXT"},...], where N is a JSON integer of at most 9 digits and
// TEXT holds no escape; false for anything else, which the JSON reader then reads.
bool readCompactCounts(const char* at, const char* end, std::vector<KeywordCount>& counts) {
    // Moves at forward only when the whole of expected follows. On a mismatch at stays where it
    // was, so the caller can try something else there.
    auto skip = [&](std::string_view expected) {
        if (std::size_t(end - at) < expected.size() ||
            std::string_view(at, expected.size()) != expected)
            return false;
        at += expected.size();
        return true;
    };
    if (!skip("["))
        return false;
    if (skip("]"))
        return at == end;
    for (;;) {
        if (!skip("{\"count\":"))
            return false;
        KeywordCount count;
        const bool negative = skip("-");
        const char* digits = at;
        while (at < end && *at >= '0' && *at <= '9')
            ++at;
        const auto length = at - digits;
        // Nine digits stay below 2^31, so the sum below cannot overflow: 407 builds up as 4, 40,
        // 407. A lone 0 passes, but 007 does not, as JSON allows no leading zeros.
        if (length == 0 || length > 9 || (length > 1 && *digits == '0'))
            return false;
        for (const char* d = digits; d < at; ++d)
            count.count = count.count * 10 + (*d - '0');
        if (negative)
            count.count = -count.count;
        if (!skip(",\"keyword\":\""))
            return false;
        // The cast matters where char is signed: bytes of 0x80 and above, which make up non-ASCII
        // letters, would otherwise be negative and end the text as control characters do.
        const char* textEnd = at;
        while (textEnd < end && *textEnd != '"' && *textEnd != '\\' &&
               static_cast<unsigned char>(*textEnd) >= 0x20)
            ++textEnd;
        if (textEnd == end || *textEnd != '"')
            return false;
        count.keyword = QString::fromUtf8(at, textEnd - at);
        at = textEnd + 1;
        if (!skip("}"))
            return false;
        counts.push_back(std::move(count));
        if (skip("]"))
            return at == end;
        if (!skip(","))
            return false;
    }
}

} // namespace

std::vector<KeywordCount> KeywordCountsFromStored(const char* text, int size) {
    std::vector<KeywordCount> counts;
    if (!text || size <= 0)
        return counts;
    // Most records hold what this program wrote: read without building a JSON document.
    if (QByteArrayView(text, size).isValidUtf8() && readCompactCounts(text, text + size, counts))
        return counts;
    // The compact reader may have added counts before it gave up, say at an escape in the third
    // keyword; kept, they would appear twice.
    counts.clear();
    // Read through UTF-16 as the rest of the record is, so that broken UTF-8 reads the same.
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(text, size).toUtf8());
    // Text that does not parse gives an empty array and so no counts. An entry without a usable
    // keyword or count still adds one, with an empty keyword or a count of 0.
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        counts.push_back(KeywordCount{object.value(QStringLiteral("keyword")).toString(),
                                      object.value(QStringLiteral("count")).toInt()});
    }
    return counts;
}

std::vector<VisitRecord> ReadVisitRecords(Connection& connection) {
    std::vector<VisitRecord> records;
    ForEachVisitRecord(connection, false, -1,
                       [&](const VisitRecord& record) { records.push_back(record); });
    return records;
}

void ForEachVisitRecord(Connection& connection, bool failedOnly, qint64 limit,
                        const std::function<void(const VisitRecord&)>& take) {
    if (!HasVisitTable(connection))
        return;
    Connection::Impl& d = connection.impl();
    sqlite3_stmt* query = d.statement(failedOnly ? SelectFailedRecords : SelectRecords);
    ResetOnExit reset{query};
    // SQLite takes a negative LIMIT as no limit, so -1 reads every row, while 0 reads none.
    sqlite3_bind_int64(query, 1, limit);
    // One record serves all rows, so take must copy what it wants to keep after it returns, as
    // ReadVisitRecords does.
    VisitRecord record;
    StepRows(d, query, QStringLiteral("read the table of visits"), [&](sqlite3_stmt* row) {
        // These two are set below only when the row has a value for them; without the clearing, a
        // row would show the stamp or score of the row before.
        record.visited = QDateTime();
        record.relevance.reset();
        record.url = ColumnText(row, 0);
        if (const auto stamp =
                dateFromStored(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)),
                               sqlite3_column_bytes(row, 1)))
            record.visited = *stamp;
        record.finalUrl = ColumnText(row, 2);
        record.status = long(sqlite3_column_int64(row, 3));
        record.contentType = ColumnText(row, 4);
        record.bytes = sqlite3_column_int64(row, 5);
        record.milliseconds = sqlite3_column_int64(row, 6);
        record.outcome = ColumnText(row, 7);
        record.detail = ColumnText(row, 8);
        record.title = ColumnText(row, 9);
        if (sqlite3_column_type(row, 10) != SQLITE_NULL)
            record.relevance = std::int32_t(sqlite3_column_int64(row, 10));
        record.counts =
            KeywordCountsFromStored(reinterpret_cast<const char*>(sqlite3_column_text(row, 11)),
                                    sqlite3_column_bytes(row, 11));
        // Rows are handed on before StepRows confirms that the file did not change, so a failure
        // can still follow after take has seen some or all of them.
        take(record);
    });
}

std::vector<OutcomeCount> CountVisitOutcomes(Connection& connection) {
    std::vector<OutcomeCount> counts;
    if (!HasVisitTable(connection))
        return counts;
    Connection::Impl& d = connection.impl();
    sqlite3_stmt* query = d.statement(CountOutcomes);
    ResetOnExit reset{query};
    StepRows(d, query, QStringLiteral("count the visits by outcome"), [&](sqlite3_stmt* row) {
        counts.push_back(OutcomeCount{ColumnText(row, 0), long(sqlite3_column_int64(row, 1)),
                                      sqlite3_column_int64(row, 2)});
    });
    return counts;
}

void ForEachVisitUrl(Connection& connection, const std::function<void(const QString&)>& take) {
    if (!HasVisitTable(connection))
        return;
    Connection::Impl& d = connection.impl();
    sqlite3_stmt* query = d.statement(SelectUrls);
    ResetOnExit reset{query};
    StepRows(d, query, QStringLiteral("read the table of visits"),
             [&](sqlite3_stmt* row) { take(ColumnText(row, 0)); });
}

qint64 ResetFailedVisits(Connection& connection, const QString& outcome, long status) {
    if (!HasVisitTable(connection))
        return 0;
    Connection::Impl& d = connection.impl();
    // An empty outcome or a status of 0 stays unbound, hence NULL, which the condition reads as no
    // restriction: an empty outcome with 404 chooses every failure with that status.
    auto bindChoice = [&](sqlite3_stmt* statement) {
        if (!outcome.isEmpty())
            BindText(statement, 1, outcome);
        if (status != 0)
            sqlite3_bind_int64(statement, 2, status);
    };
    return InTransaction(connection, [&] {
        qint64 reset = 0;
        {
            // The links go first, because they are found through the records that the second
            // statement deletes; in the other order none would match.
            sqlite3_stmt* update = d.statement(ResetLinks);
            ResetOnExit resetting{update};
            bindChoice(update);
            BindText(update, 3, storedDateText(NeverSearched()));
            StepDone(d, update, QStringLiteral("put failed links back"));
            // Taken before the delete, which would replace the number with its own. It counts
            // links changed, not records dropped.
            reset = sqlite3_changes64(d.db.get());
        }
        {
            sqlite3_stmt* drop = d.statement(DropRecords);
            ResetOnExit dropping{drop};
            bindChoice(drop);
            StepDone(d, drop, QStringLiteral("drop the records of failed visits"));
        }
        return reset;
    });
}

} // namespace spindrel::store
