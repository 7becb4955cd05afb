#include "tests/support/UrlAgreement.h"

#include "text/UrlParts.h"

#include <QUrl>

namespace spindrel::test {

namespace {

QString textOf(std::u16string_view part) {
    return text::ViewOf(part).toString();
}

// Unreserved characters, sub-delimiters, ":" and "@" (and "/" and "?" beyond the path): the
// characters a URL may hold as they stand, which QUrl neither encodes nor decodes.
bool keptAsWritten(std::u16string_view part, bool beyondPath) {
    static const QString Signs = QStringLiteral("-._~!$&'()*+,;=:@/");
    for (const char16_t c : part) {
        const bool alphanumeric =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alphanumeric && !Signs.contains(QChar(c)) && !(beyondPath && c == u'?'))
            return false;
    }
    return true;
}

QString differs(const char* what, const QString& ours, const QString& qurls) {
    return QStringLiteral("%1 \"%2\", QUrl \"%3\"").arg(QLatin1StringView(what), ours, qurls);
}

} // namespace

QString UrlPartsDisagreement(const QString& url) {
    const QUrl parsed(url);
    QString held;
    const QString host = text::WebHostOf(url, held).toString();
    const QString qurlHost =
        parsed.isValid() ? parsed.host(QUrl::FullyEncoded).toLower() : QString();
    if (host != qurlHost)
        return differs("host", host, qurlHost);
    if (!parsed.isValid())
        return {};
    const text::UrlParts parts = text::SplitUrl(url);
    if (const QString scheme = textOf(parts.scheme).toLower(); scheme != parsed.scheme())
        return differs("scheme", scheme, parsed.scheme());
    // Behind an empty host, QUrl reads a port of more digits than any port has in a way of its
    // own ("tp://:3" and eighty zeros and "519" has the port 519); the host keys compare ports
    // as text.
    const int port = parts.hasPort && !parts.port.empty() ? textOf(parts.port).toInt() : -1;
    if (parts.port.size() <= 5 && port != parsed.port())
        return differs("port", QString::number(port), QString::number(parsed.port()));
    if (parts.hasQuery != parsed.hasQuery())
        return differs("query present", QString::number(parts.hasQuery),
                       QString::number(parsed.hasQuery()));
    if (parts.hasFragment != parsed.hasFragment())
        return differs("fragment present", QString::number(parts.hasFragment),
                       QString::number(parsed.hasFragment()));
    if (keptAsWritten(parts.path, false) && textOf(parts.path) != parsed.path(QUrl::FullyEncoded))
        return differs("path", textOf(parts.path), parsed.path(QUrl::FullyEncoded));
    if (keptAsWritten(parts.query, true) && textOf(parts.query) != parsed.query(QUrl::FullyEncoded))
        return differs("query", textOf(parts.query), parsed.query(QUrl::FullyEncoded));
    if (keptAsWritten(parts.fragment, true) &&
        textOf(parts.fragment) != parsed.fragment(QUrl::FullyEncoded))
        return differs("fragment", textOf(parts.fragment), parsed.fragment(QUrl::FullyEncoded));
    return {};
}

} // namespace spindrel::test
