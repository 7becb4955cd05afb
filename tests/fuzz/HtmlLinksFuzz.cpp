// The html link reader on arbitrary page text and base URL. The input's text (FuzzSupport.h) is
// the base URL, U+001F, then the page.
//
// Checked: every entry is free of the separator "|", and with an http or https base an http or
// https URL without query or fragment; the list keeps its bound; there is one anchor text per
// entry, well formed, white space folded and within its limit; a page of anchors to the entries,
// written with character references, gives the same entries back; and the reader keeps its time
// limit, whatever the page's shape.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/KernelLimits.h"
#include "text/HtmlLinkReader.h"
#include "text/LinkExtraction.h"
#include "text/LinkResolution.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

using namespace spindrel;
using namespace spindrel::fuzz;

namespace {

const KernelLimit& HtmlLinksLimit() {
    static const KernelLimit limit("ListHtmlLinks", [](const QString& page) {
        IdlePump pump;
        text::ListHtmlLinks(page, QStringLiteral("http://127.0.0.1:8080/dir/"), pump);
    });
    return limit;
}

// Timed by the longer of page and list: a long base URL makes every entry long.
text::LinkList TimedLinks(const QString& page, const QString& base) {
    IdlePump pump;
    return HtmlLinksLimit().timedByResult(
        [&] { return text::ListHtmlLinks(page, base, pump); },
        [&](const text::LinkList& list) { return std::max(page.size(), list.joined.size()); });
}

bool IsFolded(const QString& text) {
    if (text.isEmpty())
        return true;
    if (text.front().isSpace() || text.back().isSpace())
        return false;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i].isSpace() && text[i - 1].isSpace())
            return false;
    return true;
}

// An entry that reads back as itself from an href: printable, and no white space, which a
// browser takes out of a link.
bool ReadsBack(const QString& entry) {
    return IsWellFormedUtf16(entry) &&
           std::none_of(entry.begin(), entry.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

QString Escaped(const QString& value) {
    QString out = value;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HtmlLinksLimit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = BytesOf(data, size);
    const std::vector<QString> fields = Fields(TextOf(bytes), 2);
    const QString base = fields[0];
    const QString page = fields.size() > 1 ? fields[1] : QString();

    const text::LinkList listed = TimedLinks(page, base);
    QStringList entries;
    for (std::size_t i = 0; i < listed.size(); ++i)
        entries << listed[i].toString();
    Check(entries.join(u'|') == listed.joined &&
              listed.joined.size() <= text::LinkListLimit(page.size()),
          [&] {
              return QStringLiteral("the list \"%1\" of \"%2\" is not its entries, or too long")
                  .arg(Shown(listed.joined), Shown(page));
          });
    Check(listed.anchors.empty() || listed.anchors.size() == listed.size(), [&] {
        return QStringLiteral("%1 anchor texts for %2 entries")
            .arg(listed.anchors.size())
            .arg(listed.size());
    });
    for (const QString& anchor : listed.anchors)
        Check(anchor.size() <= text::AnchorTextLimit && IsWellFormedUtf16(anchor) &&
                  IsFolded(anchor),
              [&] { return QStringLiteral("the anchor text \"%1\"").arg(Shown(anchor)); });
    for (const QString& entry : entries)
        Check(!entry.contains(u'|'), [&] {
            return QStringLiteral("the entry \"%1\" holds the separator").arg(Shown(entry));
        });

    if (text::IsAbsoluteHttpLink(base)) {
        QString anchors;
        QStringList kept;
        for (const QString& entry : entries) {
            Check(text::IsAbsoluteHttpLink(entry) && !entry.contains(u'#') && !entry.contains(u'?'),
                  [&] {
                      return QStringLiteral("the base \"%1\" gave the entry \"%2\"")
                          .arg(Shown(base), Shown(entry));
                  });
            if (!ReadsBack(entry))
                continue;
            anchors += QStringLiteral("<a class=x href=\"") + Escaped(entry) +
                       QStringLiteral("\">x</a>\n");
            kept << entry;
        }
        const text::LinkList again = TimedLinks(anchors, base);
        Check(again.joined == kept.join(u'|'), [&] {
            return QStringLiteral("anchors to the entries \"%1\" gave \"%2\"")
                .arg(Shown(kept.join(u'|')), Shown(again.joined));
        });
    }

    if (IsSampled(bytes))
        TimedLinks(Repeated(page, SampledUnits), base);
    return 0;
}
