#include "page/LinkResolution.h"

#include <algorithm>

namespace spindrel::page {

namespace {

bool IsAsciiAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSchemeChar(char16_t c) {
    return IsAsciiAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// The length of a link's scheme (the text before its ":"), or 0 when it has none.
qsizetype SchemeLength(QStringView link) {
    if (link.isEmpty() || !IsAsciiAlpha(link.front().unicode()))
        return 0;
    for (qsizetype i = 1; i < link.size(); ++i) {
        const char16_t c = link[i].unicode();
        if (c == u':')
            return i;
        if (!IsSchemeChar(c))
            return 0;
    }
    return 0;
}

// Schemes hold only ASCII, so folding ASCII letters compares them fully.
bool SameScheme(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode()))
            return false;
    }
    return true;
}

// The first position at or after from holding one of the given signs, or the text's size.
template <char16_t... Signs> qsizetype FindAny(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (((c == Signs) || ...))
            return i;
    }
    return text.size();
}

// The parts of a reference that an entry keeps: //authority and path. Query and fragment are
// cut from every entry, so they are not looked at.
struct Reference {
    bool hasAuthority = false;
    QStringView authority;
    QStringView path;
};

Reference Split(QStringView ref) {
    Reference r;
    qsizetype i = 0;
    if (ref.size() >= 2 && ref[0] == u'/' && ref[1] == u'/') {
        const qsizetype end = FindAny<u'/', u'?', u'#'>(ref, 2);
        r.hasAuthority = true;
        r.authority = ref.sliced(2, end - 2);
        i = end;
    }
    r.path = ref.sliced(i, FindAny<u'?', u'#'>(ref, i) - i);
    return r;
}

bool IsSegmentEnd(QStringView path, qsizetype at) {
    return at == path.size() || path[at] == u'/';
}

// True when a path holds a "." or ".." segment. Its start counts as a segment boundary: every
// path resolved here either begins with "/" or follows a directory that ends in one.
bool HasDotSegment(QStringView path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] != u'.' || (i > 0 && path[i - 1] != u'/'))
            continue;
        if (IsSegmentEnd(path, i + 1))
            return true;
        if (path[i + 1] == u'.' && IsSegmentEnd(path, i + 2))
            return true;
    }
    return false;
}

bool Begins(QStringView in, QStringView prefix) {
    return in.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), in.begin());
}

bool Equals(QStringView in, QStringView whole) {
    return in.size() == whole.size() && Begins(in, whole);
}

// Drops the last segment of what has been written to out since floor.
void RemoveLastSegment(QString& out, qsizetype floor) {
    qsizetype at = out.size();
    while (at > floor && out[at - 1] != u'/')
        --at;
    out.truncate(at > floor ? at - 1 : floor);
}

// Appends a path to out with its "." and ".." segments taken out as the web's rules do.
void AppendWithoutDotSegments(QStringView in, QString& out) {
    const qsizetype floor = out.size();
    while (!in.isEmpty()) {
        if (Begins(in, u"../")) {
            in = in.sliced(3);
        } else if (Begins(in, u"./")) {
            in = in.sliced(2);
        } else if (Begins(in, u"/./")) {
            in = in.sliced(2);
        } else if (Equals(in, u"/.")) {
            in = u"/";
        } else if (Begins(in, u"/../")) {
            in = in.sliced(3);
            RemoveLastSegment(out, floor);
        } else if (Equals(in, u"/..")) {
            in = u"/";
            RemoveLastSegment(out, floor);
        } else if (Equals(in, u".") || Equals(in, u"..")) {
            in = {};
        } else {
            const qsizetype len = FindAny<u'/'>(in, in.front() == u'/' ? 1 : 0);
            out.append(in.first(len));
            in = in.sliced(len);
        }
    }
}

} // namespace

qsizetype LengthBeforeFragmentOrQuery(QStringView text) {
    return FindAny<u'#', u'?'>(text, 0);
}

LinkResolver::LinkResolver(const QString& baseURL) : baseURL_(baseURL) {
    const QStringView base(baseURL_);
    qsizetype schemeLength = 0;
    if (StartsWithAsciiNoCase(base, u"http://"))
        schemeLength = 4;
    else if (StartsWithAsciiNoCase(base, u"https://"))
        schemeLength = 5;
    if (schemeLength == 0) {
        // A plain prefix: the cuts end every entry inside the base when it holds "#" or "?".
        plainCut_ = base.first(LengthBeforeFragmentOrQuery(base));
        plainCutShort_ = plainCut_.size() < base.size();
        return;
    }
    hierarchical_ = true;
    scheme_ = base.first(schemeLength);
    const Reference parts = Split(base.sliced(schemeLength + 1));
    origin_ = base.first(schemeLength + 3 + parts.authority.size());
    path_ = parts.path;
    directory_ = path_.isEmpty() ? QStringView(u"/") : path_.first(path_.lastIndexOf(u'/') + 1);
    directoryDots_ = HasDotSegment(directory_);
}

bool LinkResolver::appendEntry(QStringView link, QString& out) {
    if (const qsizetype schemeLength = SchemeLength(link); schemeLength > 0) {
        // A link in the page's own scheme without "//" ("http:page.html") is read as a relative
        // link, as browsers do; every other scheme names something the crawl cannot fetch.
        if (!hierarchical_ || !SameScheme(link.first(schemeLength), scheme_))
            return false;
        link = link.sliced(schemeLength + 1);
    }
    if (!hierarchical_) {
        out.append(plainCut_);
        if (!plainCutShort_)
            out.append(link.first(LengthBeforeFragmentOrQuery(link)));
        return true;
    }

    // Scheme, host and path never hold "#" or "?", so the resolved URL without its query and
    // fragment is already the cut entry.
    const Reference r = Split(link);
    if (r.hasAuthority) {
        out.append(scheme_).append(u"://").append(r.authority);
        appendPath(r.path, false, out);
    } else if (r.path.isEmpty()) {
        out.append(origin_).append(path_);
    } else if (r.path.front() == u'/') {
        out.append(origin_);
        appendPath(r.path, false, out);
    } else {
        out.append(origin_);
        appendPath(r.path, true, out);
    }
    return true;
}

// Appends a link's path, behind the base's directory when it is relative, with dot segments
// taken out. Most paths hold none and are copied as they stand; the others are joined in a
// reused buffer first.
void LinkResolver::appendPath(QStringView path, bool relative, QString& out) {
    const bool dots = (relative && directoryDots_) || HasDotSegment(path);
    if (!dots) {
        if (relative)
            out.append(directory_);
        out.append(path);
        return;
    }
    if (!relative) {
        AppendWithoutDotSegments(path, out);
        return;
    }
    merged_.clear();
    merged_.append(directory_).append(path);
    AppendWithoutDotSegments(merged_, out);
}

} // namespace spindrel::page
