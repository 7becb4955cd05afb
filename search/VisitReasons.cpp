#include "search/VisitReasons.h"

#include <array>

namespace spindrel::search {
namespace {

// One outcome: the fetch failure it stands for (None for the outcomes no fetch failure gives),
// its key, what reports show for it, and how a message names it as the cause of something
// else (a robots.txt that could not be read). "%1" stands for the HTTP status.
struct Reason {
    FetchFailure failure;
    const QString& key;
    const char* label;
    const char* cause;
};

// In the order reports list the failures; the last is what any other failure comes to.
const std::array<Reason, 13>& reasons() {
    static const std::array<Reason, 13> table{{
        {FetchFailure::TimedOut, reason::TimedOut, "time-out", "timed out"},
        {FetchFailure::Refused, reason::Refused, "refused", "connection refused"},
        {FetchFailure::NameNotFound, reason::NameNotFound, "DNS", "host name not found"},
        {FetchFailure::HttpStatus, reason::HttpStatus, "status %1", "status %1"},
        {FetchFailure::NotText, reason::NotText, "not text", "not text"},
        {FetchFailure::TooLarge, reason::TooLarge, "too large", "too large"},
        {FetchFailure::TooManyRedirects, reason::TooManyRedirects, "too many redirects",
         "too many redirects"},
        {FetchFailure::NotWeb, reason::NotWeb, "not http or https", "not http or https"},
        {FetchFailure::MalformedUrl, reason::MalformedUrl, "malformed URL", "malformed URL"},
        {FetchFailure::ConnectionFailed, reason::ConnectionFailed, "connection failed",
         "connection failed"},
        {FetchFailure::None, reason::Empty, "empty page", "empty page"},
        {FetchFailure::None, reason::Robots, "disallowed by robots.txt",
         "disallowed by robots.txt"},
        {FetchFailure::Other, reason::Other, "failed", "failed"},
    }};
    return table;
}

const Reason& reasonOfKey(const QString& outcome) {
    for (const Reason& entry : reasons())
        if (entry.key == outcome)
            return entry;
    return reasons().back();
}

const Reason& reasonOfFailure(FetchFailure failure) {
    for (const Reason& entry : reasons())
        if (entry.failure == failure && failure != FetchFailure::None)
            return entry;
    return reasons().back();
}

QString withStatus(const char* text, long status) {
    QString made = QString::fromLatin1(text);
    return made.contains(QLatin1String("%1")) ? made.arg(status) : made;
}

} // namespace

const QStringList& FailureReasons() {
    static const QStringList keys = [] {
        QStringList made;
        for (const Reason& entry : reasons())
            made << entry.key;
        return made;
    }();
    return keys;
}

QString OutcomeOf(FetchFailure failure) {
    return reasonOfFailure(failure).key;
}

QString ReasonLabel(const QString& outcome, long status) {
    if (outcome == reason::Scored)
        return QStringLiteral("scored");
    return withStatus(reasonOfKey(outcome).label, status);
}

QString CauseText(FetchFailure failure, long status) {
    return withStatus(reasonOfFailure(failure).cause, status);
}

FailedVisits CountFailedVisits(const std::vector<store::OutcomeCount>& outcomes) {
    FailedVisits failed;
    for (const store::OutcomeCount& outcome : outcomes)
        if (outcome.outcome != reason::Scored) {
            failed.count += outcome.count;
            // A label new to the map starts at zero. HTTP failures split by status: 3 visits with
            // 404, 2 with 500 and 4 timed out give "status 404" 3, "status 500" 2 and "time-out"
            // 4, and a count of 9.
            failed.byReason[ReasonLabel(outcome.outcome, outcome.status)] += outcome.count;
        }
    return failed;
}

} // namespace spindrel::search
