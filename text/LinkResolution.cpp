#include "text/LinkResolution.h"

#include "text/UrlParts.h"

#include <algorithm>

namespace spindrel::text {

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

// The parts of a reference that an entry keeps: //authority and path, as SplitReference finds
// them. Query and fragment are cut from every entry, so they are not looked for: this runs for
// every link of a page, and reading on to the fragment costs a tenth more.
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

char16_t* Put(char16_t* out, QStringView text) {
    std::copy(text.utf16(), text.utf16() + text.size(), out);
    return out + text.size();
}

// Drops the last segment of what has been written between floor and out.
char16_t* RemoveLastSegment(char16_t* floor, char16_t* out) {
    char16_t* at = out;
    while (at > floor && at[-1] != u'/')
        --at;
    return at > floor ? at - 1 : floor;
}

// Writes a path at out with its "." and ".." segments taken out as the web's rules do, and
// gives the end of what it wrote.
char16_t* PutWithoutDotSegments(char16_t* out, QStringView in) {
    char16_t* const floor = out;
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
            out = RemoveLastSegment(floor, out);
        } else if (Equals(in, u"/..")) {
            in = u"/";
            out = RemoveLastSegment(floor, out);
        } else if (Equals(in, u".") || Equals(in, u"..")) {
            in = {};
        } else {
            const qsizetype len = FindAny<u'/'>(in, in.front() == u'/' ? 1 : 0);
            out = Put(out, in.first(len));
            in = in.sliced(len);
        }
    }
    return out;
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
    const UrlParts parts = SplitUrl(base);
    origin_ = base.first(qsizetype(parts.origin().size()));
    path_ = ViewOf(parts.path);
    directory_ = path_.isEmpty() ? QStringView(u"/") : path_.first(path_.lastIndexOf(u'/') + 1);
    directoryDots_ = HasDotSegment(directory_);
}

qsizetype LinkResolver::entryRoom(QStringView link) const {
    // Base and link in full, and "://" for a link that names its own host: taking out dot
    // segments and cutting only shorten that.
    return baseURL_.size() + link.size() + 3;
}

char16_t* LinkResolver::putEntry(QStringView link, char16_t* out) {
    if (const qsizetype schemeLength = SchemeLength(link); schemeLength > 0) {
        // A link in the page's own scheme without "//" ("http:page.html") is read as a relative
        // link, as browsers do; every other scheme names something the crawl cannot fetch.
        if (!hierarchical_ || !SameScheme(link.first(schemeLength), scheme_))
            return nullptr;
        link = link.sliced(schemeLength + 1);
    }
    if (!hierarchical_) {
        out = Put(out, plainCut_);
        if (!plainCutShort_)
            out = Put(out, link.first(LengthBeforeFragmentOrQuery(link)));
        return out;
    }

    // Scheme, host and path never hold "#" or "?", so the resolved URL without its query and
    // fragment is already the cut entry.
    const Reference r = Split(link);
    if (r.hasAuthority) {
        out = Put(Put(Put(out, scheme_), u"://"), r.authority);
        return putPath(r.path, false, out);
    }
    if (r.path.isEmpty())
        return Put(Put(out, origin_), path_);
    return putPath(r.path, r.path.front() != u'/', Put(out, origin_));
}

// Writes a link's path, behind the base's directory when it is relative, with dot segments
// taken out. Most paths hold none and are copied as they stand; the others are joined in a
// reused buffer first.
char16_t* LinkResolver::putPath(QStringView path, bool relative, char16_t* out) {
    const bool dots = (relative && directoryDots_) || HasDotSegment(path);
    if (!dots)
        return Put(relative ? Put(out, directory_) : out, path);
    if (!relative)
        return PutWithoutDotSegments(out, path);
    merged_.clear();
    merged_.append(directory_).append(path);
    return PutWithoutDotSegments(out, merged_);
}

} // namespace spindrel::text
