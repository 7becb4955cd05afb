#pragma once

#include "failure/FetchFailures.h"
#include "store/VisitTable.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace spindrel::search {

// The outcomes a visit record holds: "scored", or the key of the reason a visit failed. Keys
// are what `retry --reason` takes; labels are what reports show.
namespace reason {
inline const QString Scored = QStringLiteral("scored");
inline const QString TimedOut = QStringLiteral("timeout");
inline const QString Refused = QStringLiteral("refused");
inline const QString NameNotFound = QStringLiteral("dns");
inline const QString HttpStatus = QStringLiteral("status"); // the status is beside it
inline const QString NotText = QStringLiteral("not-text");
inline const QString TooLarge = QStringLiteral("too-large");
inline const QString TooManyRedirects = QStringLiteral("redirects");
inline const QString NotWeb = QStringLiteral("not-web");
inline const QString MalformedUrl = QStringLiteral("bad-url");
inline const QString ConnectionFailed = QStringLiteral("connection");
inline const QString Empty = QStringLiteral("empty");
inline const QString Robots = QStringLiteral("robots"); // for a crawl policy that keeps robots.txt
inline const QString Other = QStringLiteral("other");
} // namespace reason

// Every failure key, in the order reports list them.
const QStringList& FailureReasons();

// The outcome key of a failed fetch: "timeout", "refused", ...; "other" for a failure no key
// names.
QString OutcomeOf(FetchFailure failure);

// What a report shows for an outcome: "time-out", "status 404", "disallowed by robots.txt"...
QString ReasonLabel(const QString& outcome, long status);

// How a message names a fetch failure as the cause of something else: "connection refused",
// "host name not found", "status 503"...
QString CauseText(FetchFailure failure, long status);

// The failed visits among counted outcomes: how many, and how many by their label (in the
// reports' order of labels).
struct FailedVisits {
    qint64 count = 0;
    std::map<QString, qint64> byReason;
};
FailedVisits CountFailedVisits(const std::vector<store::OutcomeCount>& outcomes);

} // namespace spindrel::search
