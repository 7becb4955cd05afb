#include "fetch/Politeness.h"

#include "failure/Failure.h"
#include "fetch/AsciiText.h"
#include "fetch/FetchRequest.h"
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

// Whether host is written in letters, digits, dots and hyphens alone, or is a bracketed address:
// its lower case is the name the transfer library connects to.
bool isPlainHost(std::string_view host) {
    if (!host.empty() && host.front() == '[')
        return true;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
}

// The host of an origin whose host is not plain, as the URL rules name it (escapes decoded, an
// internationalised name in its ASCII form, in lower case); as written, in lower case, when
// those rules find no host there.
std::string hostOfOrigin(std::string_view origin, std::string_view host) {
    const QString url = QString::fromUtf8(origin.data(), qsizetype(origin.size()));
    QString held;
    const QStringView named = text::WebHostOf(url, held);
    return named.isEmpty() ? lowered(host) : named.toString().toStdString();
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
    const std::string host =
        isPlainHost(parts.host) ? lowered(parts.host) : hostOfOrigin(parts.origin(), parts.host);
    return scheme + "://" + host + ':' + port;
}

std::string HostOfUrl(const QString& url) {
    try {
        return HostOfTarget(MakeFetchRequest(url, 0).target);
    } catch (const Failure&) {
        return lowered(url.toStdString());
    }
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
