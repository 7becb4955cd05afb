/*
 * Turns the outcome keys of visit records into report labels and totals. ReasonLabel maps a key to
 * its text, and CountFailedVisits groups failures by that text, so two keys given the same label
 * would be counted as one. The key list and the label chain are separate, so a new reason has to
 * go into both.
 */
#include "search/VisitReasons.h"

namespace spindrel::search {

const QStringList& FailureReasons() {
    // Scored is left out, as it is no failure.
    static const QStringList keys{reason::TimedOut,
                                  reason::Refused,
                                  reason::NameNotFound,
                                  reason::HttpStatus,
                                  reason::NotText,
                                  reason::TooLarge,
                                  reason::TooManyRedirects,
                                  reason::NotWeb,
                                  reason::MalformedUrl,
                                  reason::ConnectionFailed,
                                  reason::Empty,
                                  reason::Robots,
                                  reason::Other};
    return keys;
}

QString ReasonLabel(const QString& outcome, long status) {
    if (outcome == reason::Scored)
        return QStringLiteral("scored");
    if (outcome == reason::TimedOut)
        return QStringLiteral("time-out");
    if (outcome == reason::Refused)
        return QStringLiteral("refused");
    if (outcome == reason::NameNotFound)
        return QStringLiteral("DNS");
    if (outcome == reason::HttpStatus)
        return QStringLiteral("status %1").arg(status);
    if (outcome == reason::NotText)
        return QStringLiteral("not text");
    if (outcome == reason::TooLarge)
        return QStringLiteral("too large");
    if (outcome == reason::TooManyRedirects)
        return QStringLiteral("too many redirects");
    if (outcome == reason::NotWeb)
        return QStringLiteral("not http or https");
    if (outcome == reason::MalformedUrl)
        return QStringLiteral("malformed URL");
    if (outcome == reason::ConnectionFailed)
        return QStringLiteral("connection failed");
    if (outcome == reason::Empty)
        return QStringLiteral("empty page");
    if (outcome == reason::Robots)
        return QStringLiteral("disallowed by robots.txt");
    // Other has no test of its own and ends here, as does any unknown key.
    return QStringLiteral("failed");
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
