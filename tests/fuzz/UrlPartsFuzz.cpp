// The URL splitter on arbitrary text (FuzzSupport's TextOf).
//
// Checked: the parts lie in order and make up the URL again; a URL of ASCII is split the same as
// text and as bytes; one host reader, kept over the run, names each host as WebHostOf does; and
// the splitter agrees with QUrl on what the program reads of a URL (UrlPartsDisagreement).
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/UrlAgreement.h"
#include "text/UrlParts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace spindrel;

QString textOf(std::u16string_view part) {
    return text::ViewOf(part).toString();
}

QString joined(const text::UrlParts& parts) {
    QString url = textOf(parts.scheme);
    if (!parts.scheme.empty())
        url += u':';
    if (parts.hasAuthority)
        url += QStringLiteral("//") + textOf(parts.authority);
    url += textOf(parts.path);
    if (parts.hasQuery)
        url += u'?' + textOf(parts.query);
    if (parts.hasFragment)
        url += u'#' + textOf(parts.fragment);
    return url;
}

QString joinedAuthority(const text::UrlParts& parts) {
    QString authority;
    if (parts.hasUserInfo)
        authority += textOf(parts.userInfo) + u'@';
    authority += textOf(parts.host);
    if (parts.hasPort)
        authority += u':' + textOf(parts.port);
    return authority;
}

bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString url = fuzz::TextOf(fuzz::BytesOf(data, size));
    const text::UrlParts parts = text::SplitUrl(url);
    fuzz::Check(joined(parts) == url,
                [&] { return QStringLiteral("parts joined give ") + fuzz::Shown(joined(parts)); });
    fuzz::Check(joinedAuthority(parts) == textOf(parts.authority), [&] {
        return QStringLiteral("authority joined gives ") + fuzz::Shown(joinedAuthority(parts));
    });
    if (isAscii(url)) {
        const std::string bytes = url.toStdString();
        const text::TargetParts sent = text::SplitUrl(std::string_view(bytes));
        const auto at = [&](std::u16string_view part) { return part.data() - parts.whole.data(); };
        const auto sentAt = [&](std::string_view part) { return part.data() - sent.whole.data(); };
        fuzz::Check(at(parts.host) == sentAt(sent.host) && parts.host.size() == sent.host.size() &&
                        at(parts.path) == sentAt(sent.path) &&
                        parts.path.size() == sent.path.size() &&
                        parts.pathAndQuery().size() == sent.pathAndQuery().size() &&
                        parts.origin().size() == sent.origin().size(),
                    [&] { return QStringLiteral("bytes split elsewhere: ") + fuzz::Shown(url); });
    }
    // One reader for the whole run: what it kept of the inputs before must not change its
    // answer, on the input itself or with another path behind the same origin.
    static text::WebHostReader reader;
    QString held;
    const QString host = text::WebHostOf(url, held).toString();
    fuzz::Check(reader.hostOf(url) == host, [&] {
        return QStringLiteral("the reader names another host: ") + fuzz::Shown(url);
    });
    const QString otherPath = textOf(parts.origin()) + QStringLiteral("/other");
    fuzz::Check(reader.hostOf(otherPath) == text::WebHostOf(otherPath, held), [&] {
        return QStringLiteral("the reader names another host: ") + fuzz::Shown(otherPath);
    });
    const QString disagreement = test::UrlPartsDisagreement(url);
    fuzz::Check(disagreement.isEmpty(),
                [&] { return fuzz::Shown(url) + QStringLiteral(": ") + disagreement; });
    return 0;
}
