#pragma once

#include "cli/CommandLine.h"
#include "report/ReportQuery.h"

#include <QByteArray>

#include <vector>

namespace spindrel::cli {

// The report's rows as standard output shows them, in UTF-8: text is the report window's list,
// one item per line; CSV has the header url,relevance,searched and RFC 4180 quoting and line
// ends; JSON is one array of objects with url, relevance and searched (null when the stamp
// cannot be read).
QByteArray FormatReport(const std::vector<report::ReportRow>& rows, ReportFormat format);

} // namespace spindrel::cli
