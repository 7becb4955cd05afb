/*
 * Turns one character reference into text, appending to the caller's string and returning where
 * reading goes on. "&#" leads to the numeric path, where the digits become a value, the value is
 * corrected and the code point is appended; anything else is looked up as an entity name, longest
 * candidate first. Nothing is kept between calls. The returned place is always behind the "&", so
 * a caller's loop moves forward even when nothing was recognised.
 */
#include "text/HtmlCharacterReferences.h"

#include "text/HtmlEntities.h"

#include <array>
#include <string>

namespace spindrel::text {

namespace {

// ASCII digits only, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsAsciiHexDigit(char16_t c) {
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsAsciiAlphanumeric(char16_t c) {
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void AppendCodePoint(char32_t point, QString& out) {
    // A code point above 0xFFFF takes two UTF-16 units: 0x1F600 is appended as 0xD83D 0xDE00.
    if (QChar::requiresSurrogates(point)) {
        out += QChar(QChar::highSurrogate(point));
        out += QChar(QChar::lowSurrogate(point));
    } else {
        out += QChar(char16_t(point));
    }
}

// What browsers read a numeric reference to 0x80-0x9F as: the characters of Windows-1252 there
// (0 where that code page has none, and the number stands for itself).
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t NumericReferenceValue(char32_t value) {
    // Zero, surrogates and numbers past the last code point become the replacement character; a
    // lone surrogate would make the text malformed UTF-16.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // "&#150;" is 0x96, so entry 22 gives 0x2013, an en dash. "&#129;" is 0x81, whose entry is 0,
    // so 0x81 itself is returned.
    if (value >= 0x80 && value <= 0x9F && Windows1252High[value - 0x80] != 0)
        return Windows1252High[value - 0x80];
    return value;
}

// "&#" at `at`: the number behind it, or the text as written when no digit follows.
qsizetype ReadNumericReference(QStringView page, qsizetype at, QString& out) {
    qsizetype next = at + 2;
    const bool hex = next < page.size() && (page[next] == u'x' || page[next] == u'X');
    if (hex)
        ++next;
    const qsizetype digits = next;
    // Grows to 0x10FFFF * 16 + 15 at most, which fits 32 bits, so a long row of digits cannot wrap
    // round to a valid character.
    char32_t value = 0;
    for (; next < page.size(); ++next) {
        const char16_t c = page[next].unicode();
        unsigned digit;
        if (IsAsciiDigit(c))
            digit = unsigned(c - u'0');
        else if (hex && IsAsciiHexDigit(c))
            digit = unsigned((c | 0x20) - u'a' + 10);
        else
            break;
        // Past the last code point the value only needs to stay past it.
        if (value <= 0x10FFFF)
            value = value * (hex ? 16 : 10) + digit;
    }
    // For "&#x;" this appends "&#x" and returns the place of the ";", which the caller then reads
    // as text.
    if (next == digits) {
        out += page.sliced(at, next - at);
        return next;
    }
    // The ";" is optional: "&#65 " gives "A" and leaves the space to the caller.
    if (next < page.size() && page[next] == u';')
        ++next;
    AppendCodePoint(NumericReferenceValue(value), out);
    return next;
}

} // namespace

qsizetype ReadCharacterReference(QStringView page, qsizetype at, bool inAttribute, QString& out) {
    const qsizetype nameAt = at + 1;
    if (nameAt < page.size() && page[nameAt] == u'#')
        return ReadNumericReference(page, at, out);

    // The longest entity name that the letters and digits behind "&" begin with.
    std::string name;
    qsizetype end = nameAt;
    while (end < page.size() && name.size() < LongestHtmlEntityName &&
           IsAsciiAlphanumeric(page[end].unicode())) {
        name += char(page[end].unicode());
        ++end;
    }
    // The ";" joins the name, so the form that ends with it is tried before the bare one.
    if (end < page.size() && page[end] == u';' && name.size() < LongestHtmlEntityName)
        name += ';';
    const HtmlEntity* entity = nullptr;
    // Shortens the name from its end until an entity matches: "&copyx" tries "copyx", then "copy".
    // If none does, the name runs empty and entity stays null.
    for (; !name.empty(); name.pop_back())
        if ((entity = FindHtmlEntity(name)))
            break;
    // Only the "&" is used up; the letters behind it are left for the caller to read as text.
    if (!entity) {
        out += u'&';
        return nameAt;
    }
    // Counted from the name that matched, not from end, so letters dropped in the search are not
    // lost: after "&copyx" reading goes on at "x".
    const qsizetype after = nameAt + qsizetype(name.size());
    if (inAttribute && name.back() != ';' && after < page.size() &&
        (page[after] == u'=' || IsAsciiAlphanumeric(page[after].unicode()))) {
        out += page.sliced(at, after - at);
        return after;
    }
    AppendCodePoint(entity->first, out);
    if (entity->second)
        AppendCodePoint(entity->second, out);
    return after;
}

} // namespace spindrel::text
