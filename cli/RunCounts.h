#pragma once

#include <QString>

#include <cstdint>
#include <map>

namespace spindrel::cli {

// What a run has done so far.
struct RunCounts {
    std::int32_t pages = 0; // pages whose visit began
    qint64 added = 0;
    qint64 duplicates = 0;
    qint64 failed = 0; // visits that fetched no text
    // The failed visits by their reason ("refused", "status 404").
    std::map<QString, qint64> failedBy;
    qint64 outOfScope = 0; // links the search's scope kept out
    qint64 disallowed = 0; // visits robots.txt did not allow, which fetched nothing
};

// How a run ended, as its summary tells it.
struct RunEnding {
    enum class Kind {
        Finished,    // no unvisited link was left
        PageLimit,   // the last page a run visits was visited
        Interrupted, // Ctrl-C or SIGTERM
        EndedAtOnce, // a second Ctrl-C or SIGTERM, during the page in progress
        Stopped,     // a failure ended it after the page in progress
    };
    Kind kind = Kind::Finished;
    std::int32_t pageLimit = 0;
    qint64 unvisited = 0; // at the page limit
    QString cause;        // why it stopped; empty when it was told just before
};

// The one line that closes a run: pages, links added, duplicates, failed fetches (by reason, the
// most frequent first), seconds,
// and how the run ended unless it visited pages until none was left.
QString SummaryText(const RunCounts& counts, double seconds, const RunEnding& ending);

// The fewest columns the URL is given while the other parts can make room for it, and the
// fewest it is shown in at all.
inline constexpr int MinProgressUrlColumns = 40;
inline constexpr int MinProgressUrlStub = 16;

// url in at most columns: the whole of it, or its start and its end around "...".
QString ShortenedUrl(const QString& url, int columns);

// The progress line, at most columns wide: pages out of maxPages, the counts, pages per second,
// the elapsed time, whether the run is stopping, and the URL being fetched. The URL gets the
// room that is left: where that is too little, pages per second, the long form of the stopping
// note and the elapsed time give theirs up, in that order; a URL longer than its room keeps its
// start and its end around a "...", and one that would keep too little is left out.
QString ProgressText(const RunCounts& counts, std::int32_t maxPages, double seconds,
                     const QString& url, bool stopping, int columns);

} // namespace spindrel::cli
