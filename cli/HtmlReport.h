#pragma once

#include "cli/ReportFormats.h"

#include <QString>

namespace spindrel::cli {

// The report as one self-contained HTML page, readable without a network or a script: the
// search's keywords and priorities; a summary (pages visited, failed by reason, hosts); a
// histogram of relevance; and pages, as given, with title, URL as a link, relevance as a bar
// and the count of each keyword. Every text that came from outside is escaped, each title is
// isolated from the text around it; only http and https URLs become links. The summary and the
// histogram come from report's counts; the pages are written to out as report reads them.
void WriteHtmlReport(search::ReportReader& report, const QString& searchName, ReportOutput& out);

// text with &, <, >, ", ' and a carriage return escaped, fit for an element's text or a quoted
// attribute; other control characters but tab and line feed, and the marks that turn the
// direction of text (TurnsTextDirection), become U+FFFD.
QString HtmlEscaped(const QString& text);

} // namespace spindrel::cli
