#include "search/UrlChain.h"

#include "text/UrlParts.h"

namespace spindrel::search {

std::vector<QString> UrlChain(QStringView url, std::size_t depth) {
    std::vector<QString> chain;
    if (depth == 0)
        return chain;
    const text::UrlParts parts = text::SplitUrl(url);
    QString node = text::ViewOf(parts.host).toString();
    if (parts.hasPort) {
        node += u':';
        node += text::ViewOf(parts.port);
    }
    node = node.toLower();
    chain.push_back(node);
    const QStringView path = text::ViewOf(parts.path);
    // The folders: every prefix that ends in "/", the root aside (the host stands for it).
    qsizetype last = 0;
    for (qsizetype i = 1; i < path.size() && chain.size() < depth; ++i) {
        if (path[i] != u'/')
            continue;
        node += path.mid(last, i + 1 - last);
        last = i + 1;
        chain.push_back(node);
    }
    if (chain.size() >= depth || path.isEmpty())
        return chain;
    // The last segment's prefixes follow the deepest folder, or the host and the root's "/".
    if (last == 0) {
        node += u'/';
        last = 1;
    }
    QString segment = path.mid(last).toString().toLower();
    const qsizetype dot = segment.lastIndexOf(u'.');
    if (dot >= 0)
        segment.truncate(dot);
    for (qsizetype i = 1; i < segment.size() && chain.size() < depth; ++i)
        if (segment[i] == u'-' || segment[i] == u'_' || segment[i] == u'.')
            chain.push_back(node + segment.left(i));
    return chain;
}

} // namespace spindrel::search
