#pragma once

#include "search/SearchFile.h"

#include <QString>

#include <vector>

namespace spindrel::ui {
class Toolkit;
}

namespace spindrel::search {

// One line of the report: the link's URL, then its relevance in parentheses.
QString ReportItem(const QString& url, qlonglong relevance);

// Opens the search at searchFile, reads its report rows (SearchFile::reportRows) and closes it
// again. Any failure to open or read the search is a store::Failure; nothing is returned then.
std::vector<ReportRow> ReadReportRows(const QString& searchFile);

// The report of searchFile as every front end shows it: its rows, or, when the search cannot be
// read, no rows and the reason, which is also shown through toolkit ("Report: " and the
// reason), since a partly read list would mislead.
struct ReportListing {
    std::vector<ReportRow> rows;
    QString failure; // empty when the search was read
};
ReportListing ListReport(const QString& searchFile, ui::Toolkit& toolkit);

// Everything a report of the command line shows: the rows of the report window, the visit
// record of each visited link (none in a file made before records were kept), and the keywords.
struct SearchReport {
    std::vector<ReportRow> rows;
    std::vector<store::VisitRecord> records; // in the order stored
    bool hasRecords = false;                 // the file keeps visit records
    std::vector<Keyword> keywords;
};
// Opens the search at searchFile to read it, reads it all and closes it; any failure to open or
// read it is a store::Failure.
SearchReport ReadSearchReport(const QString& searchFile);

} // namespace spindrel::search
