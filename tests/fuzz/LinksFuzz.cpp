// Link extraction and resolution on arbitrary page text and base URL. The input's text
// (FuzzSupport.h) is the base URL, U+001F, then the page. Bit 1 of the first byte makes the base
// from the field with MakeBaseURL, as a page visit does; otherwise the field is the base itself.
//
// Checked: GetLinks gives what the rules written the slow way give, with as many event pumps;
// no entry holds the separator "|"; with an http or https base every entry is an http or https
// URL without query or fragment, and a page made of anchors to the entries gives the same
// entries back; ListLinks gives the same entries in place; MakeBaseURL ends in "/" and keeps the
// page URL's beginning; and GetLinks keeps its time limit.
#include "failure/Failure.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/KernelLimits.h"
#include "tests/support/LinkRulesReference.h"
#include "text/LinkExtraction.h"
#include "text/LinkResolution.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

using namespace spindrel;
using namespace spindrel::fuzz;

namespace {

class CountingPump : public ui::EventPump {
public:
    void pumpEvents() override { ++count; }
    int count = 0;
};

const KernelLimit& LinksLimit() {
    static const KernelLimit limit("GetLinks", [](const QString& page) {
        IdlePump pump;
        text::GetLinks(page, QStringLiteral("http://127.0.0.1:8080/dir/"), pump);
    });
    return limit;
}

// The base URL of the input, or none when MakeBaseURL refuses the page URL.
std::optional<QString> BaseOf(const QString& field, bool made) {
    if (!made)
        return field;
    try {
        const QString base = text::MakeBaseURL(field);
        Check(base.endsWith(u'/'), [&] {
            return QStringLiteral("MakeBaseURL(\"%1\") gave \"%2\", which does "
                                  "not end in \"/\"")
                .arg(Shown(field), Shown(base));
        });
        Check(base.startsWith(field) || field.startsWith(base.chopped(1)), [&] {
            return QStringLiteral("MakeBaseURL(\"%1\") gave \"%2\"").arg(Shown(field), Shown(base));
        });
        return base;
    } catch (const Failure&) {
        Check(field.lastIndexOf(u'/') >= 32767,
              [&] { return QStringLiteral("MakeBaseURL refused \"%1\"").arg(Shown(field)); });
        return std::nullopt;
    }
}

// Timed by the longer of page and list: a long base URL makes every entry long.
QString TimedLinks(const QString& page, const QString& base, ui::EventPump& pump) {
    return LinksLimit().timedByResult(
        [&] { return text::GetLinks(page, base, pump); },
        [&](const QString& list) { return std::max(page.size(), list.size()); });
}

bool IsHttpEntry(const QString& entry) {
    return text::IsAbsoluteHttpLink(entry) && !entry.contains(u'#') && !entry.contains(u'?');
}

// A page of one anchor per entry, each quoted so that its value is the entry itself; entries
// that hold both quote characters cannot be written so and are left out of entries.
QString AnchorPage(QStringList& entries) {
    QString page;
    QStringList written;
    for (const QString& entry : entries) {
        const QChar quote = entry.contains(u'"') ? u'\'' : u'"';
        if (entry.contains(quote))
            continue;
        page += QStringLiteral("<a href=") + quote + entry + quote + QStringLiteral(">x</a>\n");
        written << entry;
    }
    entries = written;
    return page;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LinksLimit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = BytesOf(data, size);
    const std::vector<QString> fields = Fields(TextOf(bytes), 2);
    const QString page = fields.size() > 1 ? fields[1] : QString();
    const bool made = !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 2) != 0;
    const std::optional<QString> base = BaseOf(fields[0], made);
    if (!base)
        return 0;

    CountingPump pump;
    const QString list = TimedLinks(page, *base, pump);
    int expectedPumps = 0;
    const QStringList entries = test::reference::Entries(page, *base, expectedPumps);
    const QString expected = entries.join(u'|');
    Check(list == expected && pump.count == expectedPumps, [&] {
        return QStringLiteral(
                   "GetLinks(\"%1\", \"%2\") gave \"%3\" with %4 pumps; the rules \"%5\" "
                   "with %6")
            .arg(Shown(page), Shown(*base), Shown(list), QString::number(pump.count),
                 Shown(expected), QString::number(expectedPumps));
    });
    for (const QString& entry : entries)
        Check(!entry.contains(u'|'), [&] {
            return QStringLiteral("the entry \"%1\" holds the separator").arg(Shown(entry));
        });
    CountingPump listing;
    const text::LinkList listed = text::ListLinks(page, *base, listing);
    QStringList listedEntries;
    for (std::size_t i = 0; i < listed.size(); ++i)
        listedEntries << listed[i].toString();
    Check(listed.joined == list && listedEntries == entries, [&] {
        return QStringLiteral("ListLinks(\"%1\", \"%2\") gave %3 entries, the rules %4")
            .arg(Shown(page), Shown(*base), QString::number(listedEntries.size()),
                 QString::number(entries.size()));
    });

    if (text::IsAbsoluteHttpLink(*base)) {
        for (const QString& entry : entries)
            Check(IsHttpEntry(entry), [&] {
                return QStringLiteral("the base \"%1\" gave the entry \"%2\", "
                                      "which is no http or https URL")
                    .arg(Shown(*base), Shown(entry));
            });
        QStringList kept = entries;
        const QString anchors = AnchorPage(kept);
        IdlePump idle;
        const QString again = text::GetLinks(anchors, *base, idle);
        Check(again == kept.join(u'|'), [&] {
            return QStringLiteral("anchors to the entries of \"%1\" gave \"%2\"")
                .arg(Shown(list), Shown(again));
        });
    }

    if (IsSampled(bytes)) {
        IdlePump idle;
        TimedLinks(Repeated(page, SampledUnits), *base, idle);
    }
    return 0;
}
