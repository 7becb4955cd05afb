// Link extraction compared with a plain copying version of its rules on generated pages: the
// fast scan and the in-place resolution must give the same list and the same number of pumps.
#include "page/LinkExtraction.h"
#include "tests/support/CountingPump.h"
#include "ui/EventPump.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace spindrel::page {
namespace {

using test::CountingPump;

// The rules written the slow, obvious way: every part a new string.
namespace reference {

// The prefix must be given in lower case, since only the text's side is lowered; a text shorter
// than the prefix compares whole and so does not match.
bool Starts(const QString& text, const QString& prefix) {
    return text.left(prefix.size()).toLower() == prefix;
}

// Gives the index of the ":" that ends a scheme, so "news:x" gives 4. A result of 0 means no
// scheme: the first character must be an ASCII letter, and a "/" or other foreign sign before the
// colon ends the search.
qsizetype SchemeLength(const QString& link) {
    if (link.isEmpty() || !link[0].isLetter() || link[0].unicode() > 127)
        return 0;
    for (qsizetype i = 1; i < link.size(); ++i) {
        const QChar c = link[i];
        if (c == u':')
            return i;
        const bool ok =
            c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
        if (!ok)
            return 0;
    }
    return 0;
}

// Moves the path segment by segment from in to out. "/a/./b/../c/" builds "/a", then "/a/b", drops
// back to "/a" at "/../", and ends as "/a/c/".
QString RemoveDots(QString in) {
    QString out;
    while (!in.isEmpty()) {
        if (in.startsWith("../"))
            in = in.mid(3);
        else if (in.startsWith("./"))
            in = in.mid(2);
        else if (in.startsWith("/./"))
            in = in.mid(2);
        else if (in == "/.")
            in = "/";
        else if (in.startsWith("/../") || in == "/..") {
            in = in.size() == 3 ? QString("/") : in.mid(3);
            // A ".." takes back the last segment written together with its slash. With nothing
            // written, lastIndexOf gives -1 and the maximum turns it into 0, so extra ".."
            // segments stop at the root.
            out.truncate(std::max<qsizetype>(out.lastIndexOf(u'/'), 0));
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // A leading slash belongs to the segment being moved, so the search starts behind it.
            // That makes end at least 1, and each round shortens in until the loop ends.
            qsizetype end = in.indexOf(u'/', in.startsWith(u'/') ? 1 : 0);
            if (end < 0)
                end = in.size();
            out += in.left(end);
            in = in.mid(end);
        }
    }
    return out;
}

// The optional and the two flags tell a part that is absent from one that is present but empty, as
// in a link ending in "?".
struct Parts {
    std::optional<QString> authority;
    QString path, query, fragment;
    bool hasQuery = false, hasFragment = false;
};

// The fragment is cut first, so a "?" behind "#" stays in the fragment and is not taken for a
// query. With both cut off, the authority can end only at a "/" or at the end of the text.
Parts Split(QString ref) {
    Parts p;
    if (const qsizetype h = ref.indexOf(u'#'); h >= 0) {
        p.hasFragment = true;
        p.fragment = ref.mid(h + 1);
        ref.truncate(h);
    }
    if (const qsizetype q = ref.indexOf(u'?'); q >= 0) {
        p.hasQuery = true;
        p.query = ref.mid(q + 1);
        ref.truncate(q);
    }
    if (ref.startsWith("//")) {
        qsizetype end = ref.indexOf(u'/', 2);
        if (end < 0)
            end = ref.size();
        p.authority = ref.mid(2, end - 2);
        ref = ref.mid(end);
    }
    p.path = ref;
    return p;
}

// Gives nullopt for a link that is to be left out of the list, which differs from a link that
// resolves to an empty text.
std::optional<QString> Resolve(const QString& base, QString link) {
    const bool hierarchical = Starts(base, "http://") || Starts(base, "https://");
    const qsizetype schemeLength = SchemeLength(link);
    if (schemeLength > 0) {
        const QString own = base.left(base.indexOf(u':'));
        // A link such as "http:page" under an http base loses its scheme and is resolved as a
        // relative one; "javascript:" or any scheme under a base without http(s) is dropped.
        if (!hierarchical || link.left(schemeLength).toLower() != own.toLower())
            return std::nullopt;
        link = link.mid(schemeLength + 1);
    }
    // A base such as "host/page/" is simply put in front of the link, with its dot segments left
    // in place.
    if (!hierarchical)
        return base + link;
    const qsizetype colon = base.indexOf(u':');
    const Parts b = Split(base.mid(colon + 1));
    const Parts r = Split(link);
    QString authority = *b.authority, path, query = r.query;
    bool hasQuery = r.hasQuery;
    if (r.authority) {
        authority = *r.authority;
        path = RemoveDots(r.path);
    } else if (r.path.isEmpty()) {
        // An empty path keeps the base's path as it stands, dot segments included, and takes over
        // the base's query unless the link brings its own.
        path = b.path;
        if (!hasQuery) {
            hasQuery = b.hasQuery;
            query = b.query;
        }
    } else if (r.path.startsWith(u'/')) {
        path = RemoveDots(r.path);
    } else {
        // Everything behind the base path's last slash is replaced: "/cgi" with the link "x" gives
        // "/x".
        const QString dir =
            b.path.isEmpty() ? QString("/") : b.path.left(b.path.lastIndexOf(u'/') + 1);
        path = RemoveDots(dir + r.path);
    }
    QString url = base.left(colon) + "://" + authority + path;
    if (hasQuery)
        url += "?" + query;
    if (r.hasFragment)
        url += "#" + r.fragment;
    return url;
}

QString GetLinks(const QString& text, const QString& base, int& pumps) {
    QStringList entries;
    qsizetype anchor = text.indexOf("<a href=", 0, Qt::CaseInsensitive);
    while (anchor >= 0) {
        // The nearest quote of either kind opens the link, even if it stands beyond the anchor's
        // own tag; the same kind must close it, so an apostrophe inside double quotes is part of
        // the link.
        const qsizetype dq = text.indexOf(u'"', anchor), sq = text.indexOf(u'\'', anchor);
        if (dq < 0 && sq < 0)
            break;
        const qsizetype open = sq < 0 || (dq >= 0 && dq < sq) ? dq : sq;
        const qsizetype close = text.indexOf(text[open], open + 1);
        if (close < 0)
            break;
        const QString link = text.mid(open + 1, close - open - 1);
        // "ftp" is tested without a colon, so a relative link such as "ftpfile.html" is skipped as
        // well.
        if (!Starts(link, "mailto:") && !Starts(link, "ftp")) {
            std::optional<QString> entry = link;
            if (!Starts(link, "http://") && !Starts(link, "https://"))
                entry = Resolve(base, link);
            if (entry) {
                // Links kept whole and resolved ones are both cut here. Under the base "host/q?r/"
                // each entry therefore shrinks to "host/q", whatever the link was.
                entry->truncate(entry->indexOf(u'#') < 0 ? entry->size() : entry->indexOf(u'#'));
                entry->truncate(entry->indexOf(u'?') < 0 ? entry->size() : entry->indexOf(u'?'));
                entries << *entry;
            }
        }
        anchor = text.indexOf("<a href=", close, Qt::CaseInsensitive);
        if (anchor < 0)
            break;
        // Counts each further anchor found after a closed link, also when that link was skipped or
        // when the new anchor turns out to have no closing quote.
        ++pumps;
    }
    return entries.join(u'|');
}

} // namespace reference

// Pages pieced together from the signs the rules turn on, so that anchors, quotes, schemes,
// dot segments, cuts and long plain stretches meet in every order.
QString GeneratedPage(std::mt19937& random) {
    // Both quotes are listed twice to come up more often, since a link needs a pair of them.
    static const char* const pieces[] = {
        "<a href=",
        "<A HREF=",
        "<a  href=",
        "<a",
        " href=",
        "\"",
        "'",
        "\"",
        "'",
        "<",
        ">",
        "/",
        "//",
        "../",
        "./",
        "..",
        ".",
        "?",
        "#",
        "x",
        "Page.html",
        "mailto:",
        "FTP",
        "http://",
        "HTTPS://",
        "http:",
        "javascript:",
        "news:",
        "h",
        "|",
        " ",
        "\n",
        "<b>",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<",
        "\xc3\xa9",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
    };
    const int count = int(random() % 120);
    QString page;
    for (int i = 0; i < count; ++i)
        page += QString::fromUtf8(pieces[random() % std::size(pieces)]);
    // Units that fold or pack to the signs looked for must not pass for them.
    if (random() % 4 == 0)
        page.insert(qsizetype(random() % (page.size() + 1)), QChar(char16_t(0x013c)));
    // The low byte of 0xff41 is 0x41, "A", as that of 0x013c above is 0x3c, "<". The modulus is
    // size + 1, so an empty page works and the end is a possible place.
    if (random() % 4 == 0)
        page.insert(qsizetype(random() % (page.size() + 1)), QChar(char16_t(0xff41)));
    return page;
}

TEST(LinkExtractionEquivalence, GeneratedPagesGiveTheCopyingRulesResult) {
    const QString bases[] = {
        "http://host/dir/",  "HTTPS://Host:81/a/./b/../c/",
        "http://host/",      "https://h/cgi?a=b/",
        "http://h/x#y/",     "host/page/",
        "host/q?r/",         "/",
        "http://h/a/../../",
    };
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // pages on each run, so a failure can be repeated.
    std::mt19937 random(20260101);
    for (int round = 0; round < 4000; ++round) {
        const QString page = GeneratedPage(random);
        for (const QString& base : bases) {
            // A new pump for each base keeps its count comparable with expectedPumps, which also
            // starts at 0.
            CountingPump pump;
            int expectedPumps = 0;
            const QString expected = reference::GetLinks(page, base, expectedPumps);
            ASSERT_EQ(GetLinks(page, base, pump), expected)
                << page.toStdString() << " | " << base.toStdString();
            ASSERT_EQ(pump.count, expectedPumps) << page.toStdString();
        }
    }
}

} // namespace
} // namespace spindrel::page
