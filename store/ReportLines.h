#pragma once

#include "store/VisitTable.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace spindrel::store {

class Connection;

// Which links of relevance above 0 a report lists, and in which order: lowest relevance first
// or highest first, equal relevance in the order stored; with top >= 0 only the top of highest
// relevance (of equals at the cut, the first stored).
// Without stamps the lines are read with no searched date (the text report shows none).
struct ReportChoice {
    bool highestFirst = false;
    qint64 top = -1;
    bool stamps = true;
};

// One link of the report, with what the record of its visit tells of it.
struct ReportLine {
    QString url;
    qlonglong relevance = 0;
    QDateTime searched;    // invalid when the stored stamp cannot be read
    bool recorded = false; // the visit kept a record: title and counts are its
    QString title;
    std::vector<KeywordCount> counts;
};

// Hands take the links that choice lists, one at a time as SQLite reads them, none held: with
// withRecords (the file has the table visits) each with its latest visit record. A relevance is
// read as the links' recordsets read it; a value that cannot be read so fails the read.
void ForEachReportLine(Connection& connection, const ReportChoice& choice, bool withRecords,
                       const std::function<void(const ReportLine&)>& take);

// How many links have a relevance above 0, and the highest of them (0 when none).
struct ReportTotals {
    qint64 links = 0;
    qlonglong highest = 0;
};
ReportTotals ReadReportTotals(Connection& connection);

// How many rows hold each relevance: of the links above 0 (LinkRelevanceCounts), or of the
// visit records that have one (VisitRelevanceCounts, none without the table).
struct RelevanceCount {
    qlonglong relevance = 0;
    qint64 count = 0;
};
std::vector<RelevanceCount> LinkRelevanceCounts(Connection& connection);
std::vector<RelevanceCount> VisitRelevanceCounts(Connection& connection);

// Holds one read of the file from construction to destruction, so that the report's counts and
// its rows come from the same state of the file while a run writes to it.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection* connection_ = nullptr; // null when a transaction was open already
};

} // namespace spindrel::store
