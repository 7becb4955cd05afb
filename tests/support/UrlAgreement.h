#pragma once

#include <QString>

namespace spindrel::test {

// Where the URL splitter and QUrl disagree on url, described; empty when they agree on what the
// program reads of a URL: its host as WebHostOf names it, and for a URL QUrl finds valid, its
// scheme, port (when written in at most five digits), whether it has a query and a fragment, and its path, query and fragment
// wherever they hold only characters that QUrl keeps as they stand.
QString UrlPartsDisagreement(const QString& url);

} // namespace spindrel::test
