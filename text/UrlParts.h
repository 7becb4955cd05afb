#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

namespace spindrel::text {

// A URL taken apart by the generic syntax, scheme ":" "//" authority path "?" query "#" fragment,
// each part a view of the URL's text as written (the text must outlive the parts). Nothing is
// decoded, lower-cased or checked: the parts of any text, whether a URL or not, are where that
// syntax puts them. The URLs the program stores are entries of LinkResolver (a scheme, "//",
// an authority, a path, no query and no fragment, but letter case, escapes and any other
// character as the page wrote them); a starting URL typed by hand may hold a query and a
// fragment too.
template <typename Char> struct BasicUrlParts {
    using View = std::basic_string_view<Char>;

    View whole;                // the URL
    View scheme;               // before the first ":" when a scheme stands there; else empty
    bool hasAuthority = false; // "//" follows the scheme (or begins a URL without one)
    View authority;            // between "//" and the path, query or fragment
    View userInfo;             // the authority before its last "@", which is left out
    bool hasUserInfo = false;
    View host;            // as written; an IPv6 address keeps its brackets
    View port;            // after the last ":" of the authority outside brackets
    bool hasPort = false; // such a ":" is there (its port may be empty)
    View path;            // up to the first "?" or "#" after the authority
    View query;           // after that "?", up to the first "#"
    bool hasQuery = false;
    View fragment; // after the first "#"
    bool hasFragment = false;

    // The URL up to the end of its authority: scheme, "//" and authority ("http://a.org:81").
    View origin() const {
        return whole.substr(0, std::size_t(authority.data() + authority.size() - whole.data()));
    }
    // The path and, when there is one, "?" and the query, as written.
    View pathAndQuery() const {
        const Char* end = hasQuery ? query.data() + query.size() : path.data() + path.size();
        return View(path.data(), std::size_t(end - path.data()));
    }
};

using UrlParts = BasicUrlParts<char16_t>; // of a URL as the crawl names it
using TargetParts = BasicUrlParts<char>;  // of a URL as sent, percent-encoded

// A part of a URL as the crawl names it, as Qt views text.
inline QStringView ViewOf(std::u16string_view part) {
    return QStringView(part.data(), qsizetype(part.size()));
}

UrlParts SplitUrl(QStringView url);
TargetParts SplitUrl(std::string_view url);
// A reference that names no scheme of its own ("//host/x", "/x?q", "page.html"): a ":" in it
// belongs to its path.
UrlParts SplitReference(QStringView reference);

// The host of url as QUrl names it (QUrl::FullyEncoded), in lower case: an internationalised
// name in its ASCII form, an IPv4 address in dotted decimal, an IPv6 address without brackets;
// empty when QUrl finds url invalid or without a host. Gives a view of url when the host stands
// there so written, else a view of held. The host of an ordinary URL (a scheme and "//", a host
// name of ASCII letters, digits and hyphens or a dotted decimal IPv4 address, no user info, a
// decimal port) is read from its text; any other URL is read by QUrl.
QStringView WebHostOf(QStringView url, QString& held);

// Reads the hosts of URLs in turn as WebHostOf names them, and keeps those of the last few
// ordinary origins (scheme and authority) it read: the links of a page mostly share a few, and
// a URL of one of them costs a comparison of its beginning. Serves one thread at a time.
class WebHostReader {
public:
    // The host of url, viewed until the next call.
    QStringView hostOf(QStringView url);

private:
    struct Known {
        QString origin; // as written
        QString host;   // as WebHostOf names it
    };
    std::array<Known, 4> known_;
    std::size_t last_ = 0; // the one that served last
    std::size_t next_ = 0; // the one a new origin takes
    QString held_;
};

} // namespace spindrel::text
