#include "fetch/Politeness.h"

#include "fetch/AsciiText.h"
#include "text/UrlParts.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace spindrel::fetch {

namespace {

// The seconds of a Retry-After written as delta-seconds (digits and nothing else), held to
// MaxRetryAfter however many digits there are; nothing for anything else, a sign included
// ("-5" asks for no wait).
std::optional<std::chrono::seconds> deltaSeconds(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    std::chrono::seconds::rep seconds = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seconds = std::min<std::chrono::seconds::rep>(seconds * 10 + (c.unicode() - u'0'),
                                                      MaxRetryAfter.count());
    }
    return std::chrono::seconds(seconds);
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

} // namespace

std::string HostOfTarget(const std::string& target) {
    const text::TargetParts parts = text::SplitUrl(target);
    if (!parts.hasAuthority)
        return lowered(target);
    const std::string scheme = lowered(parts.scheme);
    const std::string port = !parts.port.empty() ? lowered(parts.port)
                             : scheme == "https" ? "443"
                                                 : "80";
    return scheme + "://" + lowered(parts.host) + ':' + port;
}

std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view header) {
    const QString text = QString::fromLatin1(header.data(), qsizetype(header.size())).trimmed();
    if (const std::optional<std::chrono::seconds> seconds = deltaSeconds(text))
        return *seconds;
    // An HTTP date names its zone GMT, which the mail date reader wants as an offset.
    QString date = text;
    if (date.endsWith(QStringLiteral(" GMT")))
        date = date.chopped(4) + QStringLiteral(" +0000");
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    const auto wait = std::chrono::milliseconds(
        std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when)));
    return std::min<std::chrono::milliseconds>(wait, MaxRetryAfter);
}

} // namespace spindrel::fetch
