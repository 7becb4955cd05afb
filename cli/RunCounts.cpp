/*
 * Builds the two texts a run shows about itself, the closing summary and the progress line, both
 * from a RunCounts. The functions keep no state and write nothing; they only return strings.
 * ProgressText first fits its fixed parts to the width, dropping some for the URL's sake, and then
 * has ShortenedUrl fill the room that is left. Widths are QString sizes, so one UTF-16 unit counts
 * as one column.
 */
#include "cli/RunCounts.h"

#include "text/UrlParts.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace spindrel::cli {

namespace {

// Only a count of 1 takes the singular, so 0 gives "0 pages".
QString counted(qint64 count, const char* one, const char* many) {
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

// A shortened URL keeps at least this much of its start where it can.
constexpr int MinUrlStart = 8;

// The fraction is cut off, not rounded, and minutes do not roll over into hours: 3725.9 seconds
// give "62:05".
QString clock(double seconds) {
    const qint64 whole = qint64(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// " (2 refused, 1 status 404)": the reasons of the failed fetches, the most frequent first.
QString byReason(const std::map<QString, qint64>& failedBy) {
    if (failedBy.empty())
        return {};
    std::vector<std::pair<QString, qint64>> reasons(failedBy.begin(), failedBy.end());
    // The map hands the reasons over in label order and the stable sort keeps that order among
    // equal counts, so the same counts give the same text.
    std::stable_sort(reasons.begin(), reasons.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (const auto& [label, count] : reasons)
        parts << QString::number(count) + u' ' + label;
    return QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
}

} // namespace

QString SummaryText(const RunCounts& counts, double seconds, const RunEnding& ending) {
    // Links out of scope and disallowed visits are named only above zero; the other counts are
    // shown even when they are 0.
    QString text = counted(counts.pages, "page", "pages") + QStringLiteral(", ") +
                   counted(counts.added, "link added", "links added") + QStringLiteral(", ") +
                   counted(counts.duplicates, "duplicate", "duplicates") + QStringLiteral(", ") +
                   (counts.outOfScope > 0
                        ? counted(counts.outOfScope, "link out of scope", "links out of scope") +
                              QStringLiteral(", ")
                        : QString()) +
                   counted(counts.failed, "failed fetch", "failed fetches") +
                   byReason(counts.failedBy) + QStringLiteral(", ") +
                   (counts.disallowed > 0 ? QString::number(counts.disallowed) +
                                                QStringLiteral(" disallowed by robots.txt, ")
                                          : QString()) +
                   QString::number(seconds, 'f', 2) + QStringLiteral(" s");
    switch (ending.kind) {
    case RunEnding::Kind::Finished:
        if (counts.pages == 0)
            text += QStringLiteral("; nothing to visit: the search has no unvisited link");
        break;
    case RunEnding::Kind::PageLimit:
        text +=
            QStringLiteral("; stopped at the page limit of %1; %2 still unvisited; run "
                           "again to go on")
                .arg(QString::number(ending.pageLimit), counted(ending.unvisited, "link", "links"));
        break;
    case RunEnding::Kind::Interrupted:
        text += QStringLiteral(" (interrupted); run again to go on");
        break;
    case RunEnding::Kind::EndedAtOnce:
        text += QStringLiteral(" (ended at once; the page in progress was not stored); run again "
                               "to go on");
        break;
    case RunEnding::Kind::Stopped:
        text += ending.cause.isEmpty() ? QStringLiteral("; stopped by the failure shown above")
                                       : QStringLiteral("; stopped: ") + ending.cause;
        break;
    }
    return text;
}

QString ProgressText(const RunCounts& counts, std::int32_t maxPages, double seconds,
                     const QString& url, bool stopping, int columns) {
    const QString core = QStringLiteral("%1/%2 pages  %3 added  %4 duplicates  %5 failed")
                             .arg(counts.pages)
                             .arg(maxPages)
                             .arg(counts.added)
                             .arg(counts.duplicates)
                             .arg(counts.failed);
    // No time may have passed at the first call, and the rate is then 0 instead of a division by
    // zero.
    const double rate = seconds > 0 ? counts.pages / seconds : 0.0;
    QString rateText = QStringLiteral("  %1 pages/s").arg(rate, 0, 'f', 1);
    QString clockText = QStringLiteral("  ") + clock(seconds);
    QString stoppingText =
        stopping ? QStringLiteral("  stopping after this page (Ctrl-C again: now)") : QString();
    // This and room below read the parts by reference at each call, so a part that is cleared
    // widens the room seen by the next test.
    const auto line = [&] { return core + rateText + clockText + stoppingText; };
    if (!url.isEmpty()) {
        const QString separator = QStringLiteral("  ");
        const auto room = [&] { return columns - int(line().size() + separator.size()); };
        // A URL shorter than the minimum asks only for its own length, so that nothing is dropped
        // for columns it would not use.
        const int wanted = std::min(int(url.size()), MinProgressUrlColumns);
        // Each step is taken only if the one before did not free enough. With 100 columns, 48 of
        // counts, 13 of rate, 6 of clock and a long URL, the room is 31; without the rate it is
        // 44, so the clock stays.
        if (room() < wanted)
            rateText.clear();
        if (room() < wanted && stopping)
            stoppingText = QStringLiteral("  stopping (Ctrl-C: now)");
        if (room() < wanted)
            clockText.clear();
        // A stub of a URL tells nothing: the counts and the note keep the line then.
        if (room() >= MinProgressUrlStub)
            return line() + separator + ShortenedUrl(url, room());
    }
    // Reached without a URL or with too little room for one. The cut falls on the end of the line,
    // so the counts at its start are the last to go.
    return line().left(columns);
}

QString ShortenedUrl(const QString& url, int columns) {
    if (url.size() <= columns)
        return url;
    const QString gap = QStringLiteral("...");
    // From here on at least one column is left beside the gap.
    if (columns <= int(gap.size()))
        return url.left(columns);
    // The start tells the site, in up to half the room; the end, which tells pages of one site
    // apart, gets the rest.
    const int kept = columns - int(gap.size());
    const text::UrlParts parts = text::SplitUrl(url);
    // The extra 1 takes in the first character of the path after the origin. A URL without an
    // authority or a path has no such point, and half the room is used.
    const int site =
        parts.hasAuthority && !parts.path.empty() ? int(parts.origin().size()) + 1 : kept / 2;
    // The upper bound wins over both the site and MinUrlStart. For 40 columns, kept is 37: an
    // origin of 19 characters asks for 20, gets 18, and the end has 19. For 4 columns, kept is 1,
    // which goes to the start.
    const int start = std::min(std::max(site, std::min(MinUrlStart, kept)), std::max(kept / 2, 1));
    return url.left(start) + gap + url.right(kept - start);
}

} // namespace spindrel::cli
