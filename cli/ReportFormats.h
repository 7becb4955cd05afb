#pragma once

#include "cli/CommandLine.h"
#include "search/ReportQuery.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace spindrel::cli {

// One page of the report with what its visit record tells of it.
struct ReportPage {
    const search::ReportRow* row = nullptr;
    const store::VisitRecord* record = nullptr; // none when the visit kept no record
};

// The pages of report that command asks for: --top N keeps the N of highest relevance (of
// equals at the cut, the first found), in the order asked for, equal relevance in the order
// found.
std::vector<ReportPage> ChosenPages(const search::SearchReport& report,
                                    const ReportCommand& command);

// The failed visits of report, in the order stored, the first N with --top N.
std::vector<const store::VisitRecord*> FailedVisits(const search::SearchReport& report,
                                                    const ReportCommand& command);

// The count of each keyword of keywords in record, in keyword order; -1 where it has none.
std::vector<std::int32_t> CountsFor(const store::VisitRecord* record,
                                    const std::vector<search::Keyword>& keywords);

// The report as standard output shows it. text is the report window's list, one item per line
// (a line break inside a URL shown as a blank), each followed by the page's title and its
// keyword counts where its visit was recorded; CSV has the header url,relevance,searched, then
// title and a column per keyword, with RFC 4180 quoting and line ends and every text cell that
// a spreadsheet would take for a formula guarded; JSON is one array of objects with url,
// relevance, searched (null when the stamp cannot be read), title (null without a record) and
// counts. With --failed, the failed visits instead: URL and reason (text), or every field of
// their records (csv, json). html: HtmlReport.
// searchName names the search in the html report's heading.
QString FormatReport(const search::SearchReport& report, const ReportCommand& command,
                     const QString& searchName);

// A CSV cell: quoted when it holds a comma, a quote or a line break; text that begins with =,
// +, -, @, a tab or a carriage return gets a ' in front, so that a spreadsheet shows it as text
// instead of running it as a formula.
QString CsvCell(const QString& value);

} // namespace spindrel::cli
