#pragma once

#include <QString>

#include <vector>

namespace spindrel::report {

// The connection string with which the report opens the loaded search.
QString ReportConnectionString(const QString& searchFile);

// One line of the report: the link's URL, then its relevance in parentheses.
QString ReportItem(const QString& url, qlonglong relevance);

// Opens the search afresh, leaving the new connection in Globals::dbConn and the new links
// recordset in Globals::rsLinks (the report never releases them), and returns one line per
// link whose relevance is above zero, lowest relevance first. Any failure to open or read the
// search is a store::Failure; nothing is returned then.
std::vector<QString> ReadReportItems(const QString& searchFile);

} // namespace spindrel::report
