/*
 * Collects the link targets of an HTML text as absolute entries. Entries scans for anchors, takes
 * each quoted value and gives those without an http or https prefix to Resolve, which splits base
 * and link, merges them and cleans the path with RemoveDots. Query and fragment are then cut and
 * pipes escaped, so that GetLinks can join the entries with a pipe. The caller's pumps is added to
 * and not set to zero here.
 */
#include "tests/support/LinkRulesReference.h"

#include "text/LinkExtraction.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace spindrel::test::reference {

namespace {

// Only the text is lowered, so prefix must be given in lower case.
bool Starts(const QString& text, const QString& prefix) {
    return text.left(prefix.size()).toLower() == prefix;
}

// Gives the number of characters before the colon, or 0 without a scheme: "http:a" gives 4, while
// "a/b:c" gives 0 because the slash ends the search.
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

// Moves the path piece by piece from in to out. For "/a/b/../c", out grows to "/a/b", the "/../"
// cuts it back to "/a", and "/c" is added for "/a/c".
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
            // With nothing left to remove, lastIndexOf gives -1 and out stays empty, so ".."
            // cannot climb above the root.
            out.truncate(std::max<qsizetype>(out.lastIndexOf(u'/'), 0));
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // A leading slash belongs to its segment. Searching from 0 would find that slash, take
            // an empty piece and loop forever.
            qsizetype end = in.indexOf(u'/', in.startsWith(u'/') ? 1 : 0);
            if (end < 0)
                end = in.size();
            out += in.left(end);
            in = in.mid(end);
        }
    }
    return out;
}

struct Parts {
    std::optional<QString> authority;
    QString path, query, fragment;
    // The flags tell "a?" from "a": both have an empty query, but Resolve keeps the bare mark of
    // the first.
    bool hasQuery = false, hasFragment = false;
};

Parts Split(QString ref) {
    Parts p;
    // The fragment goes first because a question mark behind the "#" is part of it: "a#b?c" has
    // the fragment "b?c" and no query.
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

std::optional<QString> Resolve(const QString& base, QString link) {
    const bool hierarchical = Starts(base, "http://") || Starts(base, "https://");
    const qsizetype schemeLength = SchemeLength(link);
    if (schemeLength > 0) {
        const QString own = base.left(base.indexOf(u':'));
        // A link that names a scheme goes on only when it matches an http or https base:
        // "http:b.html" on an http base continues as "b.html", and "javascript:x" gives no entry.
        if (!hierarchical || link.left(schemeLength).toLower() != own.toLower())
            return std::nullopt;
        link = link.mid(schemeLength + 1);
    }
    if (!hierarchical)
        return base + link;
    const qsizetype colon = base.indexOf(u':');
    const Parts b = Split(base.mid(colon + 1));
    const Parts r = Split(link);
    // The base authority is set here, because a hierarchical base has "//" right after its colon.
    QString authority = *b.authority, path, query = r.query;
    bool hasQuery = r.hasQuery;
    if (r.authority) {
        authority = *r.authority;
        path = RemoveDots(r.path);
    } else if (r.path.isEmpty()) {
        path = b.path;
        // With an empty path, "#x" keeps the base's query, while "?y" replaces it.
        if (!hasQuery) {
            hasQuery = b.hasQuery;
            query = b.query;
        }
    } else if (r.path.startsWith(u'/')) {
        path = RemoveDots(r.path);
    } else {
        // Cuts the base path after its last slash, so "/a/b.html" gives "/a/".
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

} // namespace

QStringList Entries(const QString& text, const QString& base, int& pumps) {
    QStringList entries;
    qsizetype listLength = 0; // of the entries joined
    qsizetype anchor = text.indexOf("<a href=", 0, Qt::CaseInsensitive);
    while (anchor >= 0) {
        const qsizetype dq = text.indexOf(u'"', anchor), sq = text.indexOf(u'\'', anchor);
        if (dq < 0 && sq < 0)
            break;
        // Whichever quote comes first opens the link, and the same kind must close it, so the
        // other kind may occur inside.
        const qsizetype open = sq < 0 || (dq >= 0 && dq < sq) ? dq : sq;
        const qsizetype close = text.indexOf(text[open], open + 1);
        if (close < 0)
            break;
        const QString link = text.mid(open + 1, close - open - 1);
        if (!Starts(link, "mailto:") && !Starts(link, "ftp")) {
            std::optional<QString> entry = link;
            if (!Starts(link, "http://") && !Starts(link, "https://"))
                entry = Resolve(base, link);
            if (entry) {
                entry->truncate(entry->indexOf(u'#') < 0 ? entry->size() : entry->indexOf(u'#'));
                entry->truncate(entry->indexOf(u'?') < 0 ? entry->size() : entry->indexOf(u'?'));
                // A raw pipe would look like the separator between two entries in the joined list.
                entry->replace(u'|', QStringLiteral("%7C"));
                // Counts the separators too: entries of 10 and 5 characters make 10 + 1 + 5 = 16.
                // The entry that would pass the limit is left out and ends the scan.
                listLength += (entries.isEmpty() ? 0 : 1) + entry->size();
                if (listLength > text::LinkListLimit(text.size()))
                    break;
                entries << *entry;
            }
        }
        anchor = text.indexOf("<a href=", close, Qt::CaseInsensitive);
        if (anchor < 0)
            break;
        // Counts each step to a further anchor, even after a link that gave no entry; three
        // anchors scanned to the end add 2.
        ++pumps;
    }
    return entries;
}

QString GetLinks(const QString& text, const QString& base, int& pumps) {
    return Entries(text, base, pumps).join(u'|');
}

} // namespace spindrel::test::reference
