#include "page/LinkExtraction.h"

#include "page/LinkResolution.h"
#include "store/Failure.h"
#include "ui/EventPump.h"

#include <QStringView>

namespace spindrel::page {

namespace {

// The position of a base URL's last "/" is kept in 16 bits.
constexpr qsizetype LastSlashLimit = 32767;

// The first "<a href=" at or after from, letter case ignored, or -1.
qsizetype FindAnchor(QStringView text, qsizetype from) {
    for (;;) {
        const qsizetype lt = text.indexOf(u'<', from);
        if (lt < 0)
            return -1;
        if (StartsWithAsciiNoCase(text.sliced(lt), u"<a href="))
            return lt;
        from = lt + 1;
    }
}

// Finds one quote character from ever later positions. The place last found is remembered and
// the text is searched again only past it, so that a page of many anchors that never uses one
// of the two quote characters is not scanned to its end once per anchor.
class QuoteFinder {
public:
    QuoteFinder(QStringView text, char16_t quote) : text_(text), quote_(quote) {}

    // The first quote at or after from, or -1. from never decreases between calls.
    qsizetype from(qsizetype from) {
        if (found_ == -1 || found_ >= from)
            return found_;
        found_ = text_.indexOf(QChar(quote_), from);
        return found_;
    }

private:
    QStringView text_;
    char16_t quote_;
    qsizetype found_ = -2; // -2: not searched yet; -1: none from the last search on
};

// Mail links, and every link whose text begins with "ftp", are not crawled.
bool IsDroppedByName(QStringView link) {
    return StartsWithAsciiNoCase(link, u"mailto:") || StartsWithAsciiNoCase(link, u"ftp");
}

// An entry ends before its fragment, and then before its query.
void CutFragmentAndQuery(QString& entry) {
    if (const qsizetype hash = entry.indexOf(u'#'); hash >= 0)
        entry.truncate(hash);
    if (const qsizetype question = entry.indexOf(u'?'); question >= 0)
        entry.truncate(question);
}

} // namespace

QString MakeBaseURL(const QString& pageURL) {
    const qsizetype lastSlash = pageURL.lastIndexOf(u'/') + 1; // 1-based, 0 for none
    if (lastSlash > LastSlashLimit)
        throw store::Failure(store::OverflowCode, QStringLiteral("Overflow"));
    // The second "/" of the scheme: a URL with nothing after "http://" or "https://" but a host
    // gets "/" appended.
    const qsizetype schemeEnd = StartsWithAsciiNoCase(pageURL, u"https://") ? 8 : 7;
    if (lastSlash > schemeEnd)
        return pageURL.left(lastSlash);
    return pageURL + u'/';
}

QString GetLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump) {
    QString list;
    if (pageText.isEmpty())
        return list;
    const QStringView text(pageText);
    const LinkResolver resolver(baseURL);
    QuoteFinder doubleQuotes(text, u'"');
    QuoteFinder singleQuotes(text, u'\'');

    // Every find starts at or after the current anchor, so the scan only moves forward.
    qsizetype anchor = FindAnchor(text, 0);
    while (anchor >= 0) {
        // The value is the first quoted text at or after the anchor, in either quote.
        const qsizetype dq = doubleQuotes.from(anchor);
        const qsizetype sq = singleQuotes.from(anchor);
        if (dq < 0 && sq < 0)
            break;
        const bool isDouble = sq < 0 || (dq >= 0 && dq < sq);
        const qsizetype open = isDouble ? dq : sq;
        const qsizetype close = (isDouble ? doubleQuotes : singleQuotes).from(open + 1);
        if (close < 0)
            break;

        const QStringView link = text.sliced(open + 1, close - open - 1);
        if (!IsDroppedByName(link)) {
            std::optional<QString> entry;
            if (IsAbsoluteHttpLink(link))
                entry = link.toString();
            else
                entry = resolver.resolve(link);
            if (entry) {
                CutFragmentAndQuery(*entry);
                list.append(*entry).append(u'|');
            }
        }

        anchor = FindAnchor(text, close);
        if (anchor < 0)
            break;
        pump.pumpEvents();
    }
    if (!list.isEmpty())
        list.chop(1);
    return list;
}

} // namespace spindrel::page
