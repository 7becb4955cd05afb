/*
 * Turns the links table, and the visits table where there is one, into the rows and figures of a
 * report. Each reading function gets a statement from the open connection, puts a guard on it that
 * resets it on the way out, and steps through its rows. Link relevances all pass through
 * relevanceAt, so lines, totals and counts refuse the same values. A ReadSnapshot made before
 * several of these reads, and kept until the last one ends, makes them agree with each other.
 */
#include "store/ReportLines.h"

#include "failure/Failure.h"
#include "store/ConnectionImpl.h"
#include "store/Dates.h"
#include "store/FieldValues.h"
#include "store/StatementUse.h"

#include <limits>
#include <string>

namespace spindrel::store {

namespace {

[[noreturn]] void notANumber(const QString& url) {
    throw Failure(
        TypeMismatchCode,
        QStringLiteral("Type mismatch: the relevance of \"%1\" is not a number.").arg(url));
}

// A relevance as the links' recordsets read it: a whole number of 32 bits as it is, any other
// value as the field's kind reads its text; one that cannot be read fails, naming its link.
qlonglong relevanceAt(sqlite3_stmt* statement, int index, const QString& url) {
    // The type is asked first because reading a column as text may convert it, after which SQLite
    // no longer defines its type. Text does get here: SQLite ranks any text above any number, so
    // it passes relevance > 0.
    const int type = sqlite3_column_type(statement, index);
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 number = sqlite3_column_int64(statement, index);
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            notANumber(url);
        return number;
    }
    if (type == SQLITE_NULL)
        notANumber(url);
    try {
        return fieldValueOf(FieldKind::Int32, QVariant(ColumnText(statement, index)),
                            QLatin1StringView())
            .toLongLong();
    } catch (const Failure&) {
        notANumber(url);
    }
}

QDateTime stampAt(sqlite3_stmt* statement, int index) {
    if (sqlite3_column_type(statement, index) != SQLITE_TEXT)
        return {};
    // The text is fetched before its length, so that the length is that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    if (auto date = dateFromStored(text, sqlite3_column_bytes(statement, index)))
        return *date;
    return {};
}

// The statement of ForEachReportLine for choice: the links chosen (the top of highest relevance
// cut first when there is a top), each joined to the last record of its URL, in the order asked.
std::string reportSql(const ReportChoice& choice, bool withRecords) {
    // With top = 3 and relevances 5, 9, 5, 7 in rows 1 to 4, the inner query keeps rows 2, 4 and
    // 1; lowest first, the outer one then gives rows 1, 4, 2. The unary + keeps SQLite from using
    // an index on relevance for the sort.
    std::string sql = "SELECT l.URL, l.relevance, l.searched";
    if (withRecords)
        sql += ", v.URL IS NOT NULL, v.title, v.counts";
    sql += " FROM (SELECT rowid AS id, URL, relevance, searched FROM links WHERE relevance > 0";
    if (choice.top >= 0)
        sql += " ORDER BY +relevance DESC, rowid LIMIT ?1";
    sql += ") AS l";
    // Of several records of one URL the last stored is the link's: max() picks its row.
    if (withRecords)
        sql += " LEFT JOIN (SELECT URL, title, counts, max(rowid) FROM visits GROUP BY URL) AS v"
               " ON v.URL = l.URL";
    sql +=
        choice.highestFirst ? " ORDER BY +l.relevance DESC, l.id" : " ORDER BY +l.relevance, l.id";
    return sql;
}

std::vector<RelevanceCount> relevanceCounts(Connection& connection, const char* sql,
                                            const QString& doing, bool asLinks) {
    Connection::Impl& d = OpenImpl(connection);
    sqlite3_stmt* query = d.statement(sql);
    ResetOnExit reset{query};
    std::vector<RelevanceCount> counts;
    // SQLite groups the stored values and the conversion comes afterwards, so two entries may
    // carry one relevance: visits stored with 1 and 4294967297 both give 1. No order is asked for.
    StepRows(d, query, doing, [&](sqlite3_stmt* row) {
        counts.push_back(RelevanceCount{// A record's relevance reads as ReadVisitRecords reads it.
                                        asLinks
                                            ? relevanceAt(row, 0, QString())
                                            : qlonglong(std::int32_t(sqlite3_column_int64(row, 0))),
                                        sqlite3_column_int64(row, 1)});
    });
    return counts;
}

} // namespace

void ForEachReportLine(Connection& connection, const ReportChoice& choice, bool withRecords,
                       const std::function<void(const ReportLine&)>& take) {
    Connection::Impl& d = OpenImpl(connection);
    sqlite3_stmt* query = d.statement(reportSql(choice, withRecords));
    ResetOnExit reset{query};
    // The statement has ?1 only when top >= 0, the same test as in reportSql.
    if (choice.top >= 0)
        sqlite3_bind_int64(query, 1, choice.top);
    // One line serves all rows, so take must copy what it wants to keep.
    ReportLine line;
    StepRows(d, query, QStringLiteral("read the links of the report"), [&](sqlite3_stmt* row) {
        line.url = ColumnText(row, 0);
        line.relevance = relevanceAt(row, 1, line.url);
        if (choice.stamps)
            line.searched = stampAt(row, 2);
        // Columns 3 to 5 exist only with withRecords, hence the test before the read.
        line.recorded = withRecords && sqlite3_column_int(row, 3) != 0;
        if (line.recorded) {
            line.title = ColumnText(row, 4);
            line.counts =
                KeywordCountsFromStored(reinterpret_cast<const char*>(sqlite3_column_text(row, 5)),
                                        sqlite3_column_bytes(row, 5));
        } else {
            // Without this, a link with no record would show the previous link's title and counts.
            line.title.clear();
            line.counts.clear();
        }
        take(line);
    });
}

ReportTotals ReadReportTotals(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    sqlite3_stmt* query = d.statement("SELECT count(*), max(relevance) FROM links WHERE "
                                      "relevance > 0");
    ResetOnExit reset{query};
    const int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW)
        d.fail(rc, QStringLiteral("count the links of the report"));
    ReportTotals totals;
    totals.links = sqlite3_column_int64(query, 0);
    // Over no rows max() is NULL, which relevanceAt would refuse.
    if (totals.links > 0)
        totals.highest = relevanceAt(query, 1, QString());
    d.confirmUnchanged();
    return totals;
}

std::vector<RelevanceCount> LinkRelevanceCounts(Connection& connection) {
    return relevanceCounts(connection,
                           "SELECT relevance, count(*) FROM links WHERE relevance > 0 GROUP BY "
                           "relevance",
                           QStringLiteral("count the links by relevance"), true);
}

std::vector<RelevanceCount> VisitRelevanceCounts(Connection& connection) {
    if (!HasVisitTable(connection))
        return {};
    return relevanceCounts(connection,
                           "SELECT relevance, count(*) FROM visits WHERE relevance IS NOT NULL "
                           "GROUP BY relevance",
                           QStringLiteral("count the visits by relevance"), false);
}

ReadSnapshot::ReadSnapshot(Connection& connection) {
    Connection::Impl& d = OpenImpl(connection);
    // A transaction already open holds the view steady and belongs to its opener, so connection_
    // stays null and the destructor leaves it alone.
    if (d.inTransaction)
        return;
    // A plain BEGIN is deferred: the state seen is fixed by the first read after it.
    d.execute("BEGIN", QStringLiteral("begin reading"));
    connection_ = &connection;
}

ReadSnapshot::~ReadSnapshot() {
    if (!connection_ || !connection_->isOpen())
        return;
    // A read changes nothing: ending it cannot lose anything.
    sqlite3_exec(connection_->impl().db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace spindrel::store
