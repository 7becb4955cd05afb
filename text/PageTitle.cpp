/*
 * Finds a page's title element by scanning the raw text, without building a tree, and turns its
 * content into one clean line. PageTitle locates the opening and closing tags through findTag,
 * cuts the text between them to a bounded length, and passes it to DecodeCharacterReferences.
 * White space is folded only after decoding, so blanks written as references are folded too. No
 * state is kept between calls.
 */
#include "text/PageTitle.h"

#include <array>
#include <utility>

namespace spindrel::text {

namespace {

// A title longer than this is cut: a page without "</title" would otherwise make its whole
// text the title.
constexpr qsizetype MaxTitleLength = 1024;

struct NamedReference {
    const char16_t* name;
    char32_t character;
};

constexpr std::array<NamedReference, 20> NamedReferences{{
    {u"amp", U'&'},     {u"lt", U'<'},       {u"gt", U'>'},      {u"quot", U'"'},
    {u"apos", U'\''},   {u"nbsp", 0xA0},     {u"copy", 0xA9},    {u"reg", 0xAE},
    {u"trade", 0x2122}, {u"hellip", 0x2026}, {u"mdash", 0x2014}, {u"ndash", 0x2013},
    {u"laquo", 0xAB},   {u"raquo", 0xBB},    {u"lsquo", 0x2018}, {u"rsquo", 0x2019},
    {u"ldquo", 0x201C}, {u"rdquo", 0x201D},  {u"middot", 0xB7},  {u"euro", 0x20AC},
}};

void appendCodePoint(QString& out, char32_t c) {
    // Zero is replaced too, so a decoded text gains no null character from "&#0;".
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    const char32_t one[1] = {c};
    out += QString::fromUcs4(one, 1);
}

// The reference that begins at text[at] == '&': its character and its length, or length 0.
std::pair<char32_t, qsizetype> referenceAt(QStringView text, qsizetype at) {
    const qsizetype end = text.indexOf(u';', at + 1);
    // At most 11 units may stand between "&" and ";"; anything longer is ordinary text.
    if (end < 0 || end - at > 12)
        return {0, 0};
    const QStringView body = text.mid(at + 1, end - at - 1);
    if (body.size() >= 2 && body[0] == u'#') {
        const bool hex = body[1] == u'x' || body[1] == u'X';
        const QStringView digits = body.mid(hex ? 2 : 1);
        bool ok = false;
        const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 10);
        // The number parser takes a leading sign, so "&#+65;" has to be refused here.
        if (!ok || digits.isEmpty() || digits[0] == u'+' || digits[0] == u'-')
            return {0, 0};
        // Compared before narrowing to 32 bits: "&#4294967361;" is 2^32 + 65 and would otherwise
        // come out as "A".
        return {value > 0x10FFFF ? char32_t(0xFFFD) : char32_t(value), end - at + 1};
    }
    // Names match in exact case, so "&AMP;" stays as written.
    for (const NamedReference& named : NamedReferences)
        if (body == QStringView(named.name))
            return {named.character, end - at + 1};
    return {0, 0};
}

bool isBlank(QChar c) {
    return c.isSpace();
}

// The first "<" + name at or after from, the name in any letter case, found by looking for "<"
// alone (a fast search), or -1.
qsizetype findTag(QStringView page, QStringView name, qsizetype from) {
    for (qsizetype at = page.indexOf(u'<', from); at >= 0; at = page.indexOf(u'<', at + 1))
        if (page.sliced(at + 1).startsWith(name, Qt::CaseInsensitive))
            return at;
    return -1;
}

} // namespace

QString DecodeCharacterReferences(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, amp - i);
        const auto [character, length] = referenceAt(text, amp);
        // Only the "&" is passed over, as another reference may begin before the ";" just tried:
        // "&a&lt;" gives "&a<". Decoded characters are not read again, so "&amp;lt;" gives "&lt;".
        if (length == 0) {
            out += u'&';
            i = amp + 1;
        } else {
            appendCodePoint(out, character);
            i = amp + length;
        }
    }
    return out;
}

QString PageTitle(QStringView page) {
    qsizetype from = 0;
    qsizetype open = -1;
    while ((open = findTag(page, u"title", from)) >= 0) {
        const qsizetype after = open + 6;
        // <titlefoo> is another element.
        if (after < page.size() &&
            (page[after] == u'>' || isBlank(page[after]) || page[after] == u'/'))
            break;
        from = after;
    }
    if (open < 0)
        return {};
    const qsizetype close = page.indexOf(u'>', open);
    if (close < 0)
        return {};
    qsizetype end = findTag(page, u"/title", close + 1);
    if (end < 0)
        end = page.size();
    // The bound counts units before decoding; a reference split by the cut has lost its ";" and
    // stays as written.
    const QString decoded =
        DecodeCharacterReferences(page.mid(close + 1, std::min(end - close - 1, MaxTitleLength)));
    QString folded;
    folded.reserve(decoded.size());
    bool blank = false;
    for (const QChar c : decoded) {
        if (isBlank(c)) {
            // A blank is only noted here and written before the next visible character, so those
            // at either end vanish.
            blank = !folded.isEmpty();
            continue;
        }
        if (blank)
            folded += u' ';
        blank = false;
        folded += c;
    }
    return folded;
}

} // namespace spindrel::text
