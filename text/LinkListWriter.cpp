#include "text/LinkListWriter.h"

#include <algorithm>

namespace spindrel::text {

namespace {

// Room for the list: four times the page (an ordinary page's list is about its size; a page of
// nothing but short anchors read from a URL of ordinary length fits too) and 4 Mi characters.
constexpr qsizetype ListFactor = 4;
constexpr qsizetype ListSlack = qsizetype(1) << 22;

// Mail links, and every link whose text begins with "ftp", are not crawled. The first letter
// picks the one prefix worth comparing.
bool IsDroppedByName(QStringView link) {
    if (link.isEmpty())
        return false;
    switch (link.front().unicode() | 0x20) {
    case u'm':
        return StartsWithAsciiNoCase(link, u"mailto:");
    case u'f':
        return StartsWithAsciiNoCase(link, u"ftp");
    default:
        return false;
    }
}

// Makes the list's storage at least need units long, doubling it so that a list of many entries
// is moved only a few times. The size is reserved exactly: a resize alone rounds it up further,
// and a block that large gets fresh pages from the system on every call.
void Grow(QString& list, qsizetype need) {
    list.reserve(std::max(need, 2 * list.size()));
    list.resize(list.capacity());
}

// A "|" in a link would read as the end of its entry, and the rest as another link that the page
// never named (often one that cannot be fetched): it is written "%7C" instead, which a server
// reads as the same character. Gives the end of the entry at [begin, end), which must have room
// for two more units per "|".
char16_t* EscapeSeparators(char16_t* begin, char16_t* end) {
    qsizetype bars = std::count(begin, end, u'|');
    char16_t* to = end + 2 * bars;
    char16_t* const escapedEnd = to;
    for (char16_t* from = end; bars > 0;) {
        const char16_t c = *--from;
        if (c != u'|') {
            *--to = c;
            continue;
        }
        *--to = u'C';
        *--to = u'7';
        *--to = u'%';
        --bars;
    }
    return escapedEnd;
}

} // namespace

qsizetype LinkListLimit(qsizetype pageLength) {
    return ListFactor * pageLength + ListSlack;
}

LinkListWriter::LinkListWriter(LinkList& list, const QString& baseURL, qsizetype pageLength)
    : links_(list), resolver_(baseURL), baseBars_(baseURL.count(u'|')),
      limit_(LinkListLimit(pageLength)), pageLength_(pageLength) {}

bool LinkListWriter::add(QStringView link) {
    return put(link) != -2;
}

bool LinkListWriter::add(QStringView link, QString anchorText) {
    const qsizetype end = put(link);
    if (end >= 0)
        links_.anchors.push_back(std::move(anchorText));
    return end != -2;
}

qsizetype LinkListWriter::put(QStringView link) {
    if (full_)
        return -2;
    if (IsDroppedByName(link))
        return -1;
    QString& list = links_.joined;
    // Entries are written straight into the list's storage, which is kept ahead of them and
    // cut to what was written at the end. A page with anchors mostly gets a list of some size:
    // it starts large enough that it is seldom moved while it grows.
    if (list.isEmpty())
        Grow(list, pageLength_ / 4);
    // Room for the entry, its escapes and its "|".
    const qsizetype bars = baseBars_ + link.count(u'|');
    if (const qsizetype need = written_ + resolver_.entryRoom(link) + 2 * bars + 1;
        need > list.size())
        Grow(list, need);
    char16_t* const begin = reinterpret_cast<char16_t*>(list.data());
    char16_t* const out = begin + written_;
    char16_t* end = nullptr;
    if (IsAbsoluteHttpLink(link)) {
        // Copied once, up to its cuts.
        const QStringView entry = link.first(LengthBeforeFragmentOrQuery(link));
        end = std::copy(entry.utf16(), entry.utf16() + entry.size(), out);
    } else {
        end = resolver_.putEntry(link, out);
    }
    if (!end)
        return -1;
    if (bars > 0)
        end = EscapeSeparators(out, end);
    // The list without its last "|" would pass its bound: the reader ends here.
    if (end - begin > limit_) {
        full_ = true;
        return -2;
    }
    *end = u'|';
    links_.ends.push_back(end - begin);
    written_ = links_.ends.back() + 1;
    return links_.ends.back();
}

void LinkListWriter::finish() {
    QString& list = links_.joined;
    // Without the "|" after the last entry, and without storage far beyond what it holds.
    list.resize(std::max<qsizetype>(written_ - 1, 0));
    if (list.capacity() > 2 * list.size())
        list.squeeze();
}

} // namespace spindrel::text
