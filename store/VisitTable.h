#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace spindrel::store {

class Connection;

// The count of one keyword in a page, as scoring counted it.
struct KeywordCount {
    QString keyword;
    std::int32_t count = 0;
};

// What became of one visit of a link, kept beside the link in the table visits: one record per
// visited link, since a link is visited again only once its record is dropped
// (ResetFailedVisits).
struct VisitRecord {
    QString url;       // the link visited, as stored in links
    QDateTime visited; // the link's visit stamp
    QString finalUrl;  // after redirects; empty when no request was made
    long status = 0;   // the last response's HTTP status; 0 without one
    QString contentType;
    qint64 bytes = 0;
    qint64 milliseconds = 0;
    QString outcome; // "scored", or the key of the reason the visit failed
    QString detail;  // the failure's description; empty for a scored page
    QString title;   // the page's title; empty when it has none or was not fetched
    std::optional<std::int32_t> relevance; // the stored score, for a scored page
    std::vector<KeywordCount> counts;      // every keyword in order, for a scored page
};

// The outcome of a page that was fetched and scored.
inline constexpr const char* ScoredOutcome = "scored";

// Adds the table visits to the file when it lacks it; inside an open transaction it becomes
// durable with it.
void AddVisitTable(Connection& connection);
// Stores record in the table visits, which the file must have.
void WriteVisitRecord(Connection& connection, const VisitRecord& record);

// Whether the file has the table visits: a file made before it has none.
bool HasVisitTable(Connection& connection);

// Every record, in the order stored; none for a file without the table.
std::vector<VisitRecord> ReadVisitRecords(Connection& connection);
// The records in the order stored, handed to take one at a time as they are read: only those of
// failed visits with failedOnly, at most limit of them when limit >= 0.
void ForEachVisitRecord(Connection& connection, bool failedOnly, qint64 limit,
                        const std::function<void(const VisitRecord&)>& take);

// How many records there are of each outcome and status, and each record's URL, one at a time:
// a summary of the visits without holding them. Nothing for a file without the table.
struct OutcomeCount {
    QString outcome;
    long status = 0;
    qint64 count = 0;
};
std::vector<OutcomeCount> CountVisitOutcomes(Connection& connection);
void ForEachVisitUrl(Connection& connection, const std::function<void(const QString&)>& take);

// The keyword counts of a record as the table stores them (size bytes of UTF-8 JSON); counts
// that cannot be read are left out.
std::vector<KeywordCount> KeywordCountsFromStored(const char* text, int size);

// Puts the links of failed visits back to never visited and drops their records, in one
// transaction: those whose outcome is outcome (any failure when empty) and, when status is not
// 0, whose status is status. Returns how many links were put back; 0 for a file without the
// table.
qint64 ResetFailedVisits(Connection& connection, const QString& outcome, long status);

} // namespace spindrel::store
