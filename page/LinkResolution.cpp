#include "page/LinkResolution.h"

namespace spindrel::page {

namespace {

bool IsAsciiAlpha(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSchemeChar(QChar c) {
    return IsAsciiAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// The length of a link's scheme (the text before its ":"), or 0 when it has none.
qsizetype SchemeLength(QStringView link) {
    if (link.isEmpty() || !IsAsciiAlpha(link.front()))
        return 0;
    for (qsizetype i = 1; i < link.size(); ++i) {
        if (link[i] == u':')
            return i;
        if (!IsSchemeChar(link[i]))
            return 0;
    }
    return 0;
}

qsizetype FindAny(QStringView text, qsizetype from, QStringView signs) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (signs.contains(text[i]))
            return i;
    }
    return text.size();
}

// The parts of a reference: //authority, path, ?query and #fragment.
struct Reference {
    std::optional<QStringView> authority;
    QStringView path;
    std::optional<QStringView> query;
    std::optional<QStringView> fragment;
};

Reference Split(QStringView ref) {
    Reference r;
    qsizetype i = 0;
    if (ref.startsWith(u"//")) {
        const qsizetype end = FindAny(ref, 2, u"/?#");
        r.authority = ref.sliced(2, end - 2);
        i = end;
    }
    const qsizetype pathEnd = FindAny(ref, i, u"?#");
    r.path = ref.sliced(i, pathEnd - i);
    i = pathEnd;
    if (i < ref.size() && ref[i] == u'?') {
        const qsizetype end = FindAny(ref, i + 1, u"#");
        r.query = ref.sliced(i + 1, end - i - 1);
        i = end;
    }
    if (i < ref.size())
        r.fragment = ref.sliced(i + 1);
    return r;
}

void RemoveLastSegment(QString& out) {
    out.truncate(std::max<qsizetype>(out.lastIndexOf(u'/'), 0));
}

// Takes out the "." and ".." segments of a path as the web's rules do.
QString RemoveDotSegments(QStringView in) {
    QString out;
    out.reserve(in.size());
    while (!in.isEmpty()) {
        if (in.startsWith(u"../")) {
            in = in.sliced(3);
        } else if (in.startsWith(u"./")) {
            in = in.sliced(2);
        } else if (in.startsWith(u"/./")) {
            in = in.sliced(2);
        } else if (in == u"/.") {
            in = u"/";
        } else if (in.startsWith(u"/../")) {
            in = in.sliced(3);
            RemoveLastSegment(out);
        } else if (in == u"/..") {
            in = u"/";
            RemoveLastSegment(out);
        } else if (in == u"." || in == u"..") {
            in = {};
        } else {
            const qsizetype end = in.indexOf(u'/', in.startsWith(u'/') ? 1 : 0);
            const qsizetype len = end < 0 ? in.size() : end;
            out.append(in.first(len));
            in = in.sliced(len);
        }
    }
    return out;
}

} // namespace

bool StartsWithAsciiNoCase(QStringView text, QStringView prefix) {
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

bool IsAbsoluteHttpLink(QStringView link) {
    return StartsWithAsciiNoCase(link, u"http://") || StartsWithAsciiNoCase(link, u"https://");
}

LinkResolver::LinkResolver(const QString& baseURL) : baseURL_(baseURL) {
    const QStringView base(baseURL_);
    qsizetype schemeLength = 0;
    if (StartsWithAsciiNoCase(base, u"http://"))
        schemeLength = 4;
    else if (StartsWithAsciiNoCase(base, u"https://"))
        schemeLength = 5;
    else
        return;
    hierarchical_ = true;
    scheme_ = base.first(schemeLength);
    const Reference parts = Split(base.sliced(schemeLength + 1));
    authority_ = parts.authority.value_or(QStringView());
    path_ = parts.path;
    query_ = parts.query;
}

std::optional<QString> LinkResolver::resolve(QStringView link) const {
    if (const qsizetype schemeLength = SchemeLength(link); schemeLength > 0) {
        // A link in the page's own scheme without "//" ("http:page.html") is read as a relative
        // link, as browsers do; every other scheme names something the crawl cannot fetch.
        if (!hierarchical_ || link.first(schemeLength).compare(scheme_, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        link = link.sliced(schemeLength + 1);
    }
    if (!hierarchical_) {
        QString url = baseURL_;
        url.append(link);
        return url;
    }

    const Reference r = Split(link);
    QStringView authority = authority_;
    QString path;
    std::optional<QStringView> query = r.query;
    if (r.authority) {
        authority = *r.authority;
        path = RemoveDotSegments(r.path);
    } else if (r.path.isEmpty()) {
        path = path_.toString();
        if (!query)
            query = query_;
    } else if (r.path.startsWith(u'/')) {
        path = RemoveDotSegments(r.path);
    } else {
        // The base's path up to its last "/" (just "/" after a bare host), then the link.
        QString merged;
        merged.reserve(path_.size() + r.path.size() + 1);
        if (path_.isEmpty())
            merged.append(u'/');
        else
            merged.append(path_.first(path_.lastIndexOf(u'/') + 1));
        merged.append(r.path);
        path = RemoveDotSegments(merged);
    }

    QString url;
    url.reserve(scheme_.size() + 3 + authority.size() + path.size() + link.size() + 2);
    url.append(scheme_).append(u"://").append(authority).append(path);
    if (query)
        url.append(u'?').append(*query);
    if (r.fragment)
        url.append(u'#').append(*r.fragment);
    return url;
}

} // namespace spindrel::page
