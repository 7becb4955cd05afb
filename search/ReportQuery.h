#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace spindrel::ui {
class Toolkit;
}

namespace spindrel::search {

// The connection string with which the report opens the loaded search.
QString ReportConnectionString(const QString& searchFile);

// One line of the report: the link's URL, then its relevance in parentheses.
QString ReportItem(const QString& url, qlonglong relevance);

// One listed link as stored.
struct ReportRow {
    QString url;
    qlonglong relevance = 0;
    QDateTime searched; // invalid when the stored stamp cannot be read
};

// Opens the search afresh, leaving the new connection in Globals::dbConn and the new links
// recordset in Globals::rsLinks (the report never releases them), and returns every link whose
// relevance is above zero, lowest relevance first, equal relevance in the order stored. Any
// failure to open or read the search is a store::Failure; nothing is returned then.
std::vector<ReportRow> ReadReportRows(const QString& searchFile);

// The report of searchFile as every front end shows it: its rows, or, when the search cannot be
// read, no rows and the reason, which is also shown through toolkit ("Report: " and the
// reason), since a partly read list would mislead.
struct ReportListing {
    std::vector<ReportRow> rows;
    QString failure; // empty when the search was read
};
ReportListing ListReport(const QString& searchFile, ui::Toolkit& toolkit);

} // namespace spindrel::search
