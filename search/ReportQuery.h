#pragma once

#include "search/SearchFile.h"

#include <QString>

#include <functional>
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

// The same report handed to take row by row, without holding the rows: a search that cannot be
// read hands over no row, shows its reason through toolkit as ListReport does, and gives it;
// the empty text when the search was read.
QString StreamReport(const QString& searchFile, ui::Toolkit& toolkit,
                     const std::function<void(const ReportRow&)>& take);

} // namespace spindrel::search
