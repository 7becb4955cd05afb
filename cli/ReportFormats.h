#pragma once

#include "cli/CommandLine.h"
#include "search/ReportQuery.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace spindrel::cli {

// The report's rows as standard output shows them: text is the report window's list, one item
// per line (a line break inside a URL shown as a blank); CSV has the header url,relevance,searched
// and RFC 4180 quoting and line ends; JSON is one array of objects with url, relevance and searched
// (null when the stamp cannot be read).
QString FormatReport(const std::vector<search::ReportRow>& rows, ReportFormat format);

// The same text a piece at a time, for rows that are not held together: begin, each row in
// order, then end.
class ReportWriter {
public:
    explicit ReportWriter(ReportFormat format);
    QString begin() const;
    void append(QString& out, const search::ReportRow& row);
    QString end() const;

private:
    ReportFormat format_;
    std::size_t rows_ = 0;
};

} // namespace spindrel::cli
