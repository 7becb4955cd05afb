#pragma once

#include "cli/CommandLine.h"
#include "search/ReportQuery.h"

#include <QString>

#include <vector>

namespace spindrel::cli {

// The report's rows as standard output shows them: text is the report window's list, one item
// per line (a line break inside a URL shown as a blank); CSV has the header url,relevance,searched
// and RFC 4180 quoting and line ends; JSON is one array of objects with url, relevance and searched
// (null when the stamp cannot be read).
QString FormatReport(const std::vector<search::ReportRow>& rows, ReportFormat format);

} // namespace spindrel::cli
