#pragma once

#include <QString>
#include <QStringView>

namespace spindrel::text {

// Puts the links of one page behind the page's base URL. A base URL with an http or https
// scheme resolves a link by the web's reference-resolution rules (dot segments removed), keeping
// the base's scheme and host as written; any other base URL is simply put in front of the link.
class LinkResolver {
public:
    explicit LinkResolver(const QString& baseURL);
    LinkResolver(const LinkResolver&) = delete;
    LinkResolver& operator=(const LinkResolver&) = delete;

    // The most units putEntry can write for a link.
    qsizetype entryRoom(QStringView link) const;

    // Writes at out the entry of a link that is not absolute http or https: the URL it stands
    // for, cut before its first "#" and then before its first "?", and gives the end of what it
    // wrote. Writes nothing and gives nullptr when the link names a scheme that cannot be
    // fetched (javascript:, news:, data:, ...).
    char16_t* putEntry(QStringView link, char16_t* out);

private:
    char16_t* putPath(QStringView path, bool relative, char16_t* out);

    QString baseURL_;            // the views below look into it
    bool hierarchical_ = false;  // the base begins with "http://" or "https://"
    QStringView scheme_;         // "http" or "https", as written
    QStringView origin_;         // scheme, "://" and host (and port), as written
    QStringView path_;           // the base's path, without its query
    QStringView directory_;      // path_ up to its last "/", or "/" after a bare host
    bool directoryDots_ = false; // directory_ holds a "." or ".." segment
    QStringView plainCut_;       // without a scheme: the base up to its first "#" or "?"
    bool plainCutShort_ = false; // ... and the base holds one, so every link is cut away
    QString merged_;             // reused while dot segments are taken out
};

// True when text begins with prefix, ASCII letters compared without regard to case. prefix is
// lower-case ASCII. Inline, as it runs several times for every link of a page.
inline bool StartsWithAsciiNoCase(QStringView text, QStringView prefix) {
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != prefix[i].unicode())
            return false;
    }
    return true;
}

// True when a link begins with "http://" or "https://" in any letter case.
inline bool IsAbsoluteHttpLink(QStringView link) {
    return StartsWithAsciiNoCase(link, u"http") && (StartsWithAsciiNoCase(link.sliced(4), u"://") ||
                                                    StartsWithAsciiNoCase(link.sliced(4), u"s://"));
}

// The length of text before its first "#" or "?": what is left after the cuts of an entry.
qsizetype LengthBeforeFragmentOrQuery(QStringView text);

} // namespace spindrel::text
