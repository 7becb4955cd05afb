#pragma once

#include <QString>

#include <cstdint>

namespace spindrel::cli {

// What a run has done so far.
struct RunCounts {
    std::int32_t pages = 0;
    qint64 added = 0;
    qint64 duplicates = 0;
    qint64 failed = 0; // visits that fetched no text
};

// The one line that closes a run: pages, links added, duplicates, failed fetches, seconds.
QString SummaryText(const RunCounts& counts, double seconds, bool interrupted);

// The progress line: pages out of maxPages, the counts, pages per second, the elapsed time and
// the URL being fetched.
QString ProgressText(const RunCounts& counts, std::int32_t maxPages, double seconds,
                     const QString& url, bool stopping);

} // namespace spindrel::cli
