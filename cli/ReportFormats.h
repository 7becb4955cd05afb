#pragma once

#include "cli/CommandLine.h"
#include "search/ReportQuery.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace spindrel::cli {

// Standard output a piece at a time: text gathers until there is enough of it to be worth a
// write, and what has not been written yet can be given up (a report that fails before its
// rows writes nothing).
class ReportOutput {
public:
    void add(const QString& text);
    // The text gathered, to write a row into; rowDone once the row is whole.
    QString& text() { return pending_; }
    void rowDone();
    // Writes what is gathered.
    void finish();
    // Gives up what is gathered.
    void giveUp();

private:
    QString pending_;
};

// The pages command asks for: --top N keeps the N of highest relevance (of equals at the cut,
// the first found), in the order asked for (the html report: highest first), equal relevance in
// the order found.
store::ReportChoice ChoiceFor(const ReportCommand& command);

// The count of each keyword of keywords in line's record, in keyword order; -1 where it has
// none, or the page has no record.
std::vector<std::int32_t> CountsFor(const store::ReportLine& line,
                                    const std::vector<search::Keyword>& keywords);

// Writes the report to out, row by row as report reads them. text is the report window's list,
// one item per line (a line break inside a URL shown as a blank), each followed by the page's
// title and its keyword counts where its visit was recorded; CSV has the header
// url,relevance,searched, then title and a column per keyword, with RFC 4180 quoting and line
// ends and every text cell that a spreadsheet would take for a formula guarded; JSON is one
// array of objects with url, relevance, searched (null when the stamp cannot be read), title
// (null without a record) and counts. With --failed, the failed visits instead: URL and reason
// (text), or every field of their records (csv, json). html: WriteHtmlReport. searchName names
// the search in the html report's heading. report must have been opened with
// ChoiceFor(command).
void WriteReport(search::ReportReader& report, const ReportCommand& command,
                 const QString& searchName, ReportOutput& out);

// A CSV cell: quoted when it holds a comma, a quote or a line break; text that begins with =,
// +, -, @, a tab or a carriage return gets a ' in front, so that a spreadsheet shows it as text
// instead of running it as a formula. Appended to out.
void AppendCsvCell(QString& out, const QString& value);

} // namespace spindrel::cli
