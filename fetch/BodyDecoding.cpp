/*
 * Turns the raw bytes of a fetched page into a QString by settling on one charset and then
 * decoding with it. DecodeBody tries the sources of a charset in a fixed order, and each helper
 * reports "nothing found" as an empty view or nullopt, which sends it on to the next source.
 * Labels from the header and from a meta tag go through the same label table. The views returned
 * by the charset finders point into the caller's bytes and are valid only as long as those are.
 */
#include "fetch/BodyDecoding.h"

#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <optional>

namespace spindrel::fetch {
namespace {

enum class Charset { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Windows1252 };

// Changes only A to Z and takes no account of the locale; bytes from 0x80 up pass through
// unchanged, so it can run over a body whose charset is not known yet.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

// Finds needle (lower case) in haystack, letter case ignored, from position from.
std::size_t findIgnoringCase(std::string_view haystack, std::string_view needle,
                             std::size_t from = 0) {
    // Returning early for a needle longer than the haystack; in the loop, i + needle.size() keeps
    // each substr a full needle long.
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        if (equalsIgnoringCase(haystack.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

// Maps a label, trimmed and in any letter case, to a charset. "utf-16" and "utf-32" without a byte
// order are read as little-endian. An empty or unknown label gives nullopt, which lets DecodeBody
// go on to its next rule.
std::optional<Charset> charsetOfLabel(std::string_view label) {
    label = trim(label);
    static constexpr std::array<std::string_view, 3> utf8 = {"utf-8", "utf8", "unicode-1-1-utf-8"};
    // Browsers read every one of these as Windows-1252; a page labelled Latin-1 that uses the
    // 0x80-0x9F range means the Windows characters.
    static constexpr std::array<std::string_view, 18> windows1252 = {
        "windows-1252", "cp1252",         "x-cp1252",   "iso-8859-1",  "iso8859-1",
        "iso_8859-1",   "iso88591",       "latin1",     "l1",          "iso_8859-1:1987",
        "cp819",        "ibm819",         "iso-ir-100", "csisolatin1", "us-ascii",
        "ascii",        "ansi_x3.4-1968", "x-ascii"};
    for (auto known : utf8) {
        if (equalsIgnoringCase(label, known))
            return Charset::Utf8;
    }
    for (auto known : windows1252) {
        if (equalsIgnoringCase(label, known))
            return Charset::Windows1252;
    }
    if (equalsIgnoringCase(label, "utf-16le") || equalsIgnoringCase(label, "utf-16"))
        return Charset::Utf16LE;
    if (equalsIgnoringCase(label, "utf-16be"))
        return Charset::Utf16BE;
    if (equalsIgnoringCase(label, "utf-32le") || equalsIgnoringCase(label, "utf-32"))
        return Charset::Utf32LE;
    if (equalsIgnoringCase(label, "utf-32be"))
        return Charset::Utf32BE;
    return std::nullopt;
}

struct BomMatch {
    Charset charset;
    std::size_t length;
};

// The order of the tests matters: FF FE, the UTF-16LE mark, is also the start of the UTF-32LE mark
// FF FE 00 00, so the longer one is tried first. The sv suffix keeps the zero bytes inside the
// literals, which a plain C string would end at. A body shorter than a mark gives a shorter substr
// and does not match.
std::optional<BomMatch> byteOrderMark(std::string_view body) {
    auto startsWith = [&](std::string_view prefix) {
        return body.substr(0, prefix.size()) == prefix;
    };
    using namespace std::string_view_literals;
    if (startsWith("\xEF\xBB\xBF"sv))
        return BomMatch{Charset::Utf8, 3};
    if (startsWith("\xFF\xFE\x00\x00"sv))
        return BomMatch{Charset::Utf32LE, 4};
    if (startsWith("\x00\x00\xFE\xFF"sv))
        return BomMatch{Charset::Utf32BE, 4};
    if (startsWith("\xFF\xFE"sv))
        return BomMatch{Charset::Utf16LE, 2};
    if (startsWith("\xFE\xFF"sv))
        return BomMatch{Charset::Utf16BE, 2};
    return std::nullopt;
}

// Characters 0x80-0x9F of Windows-1252. The five bytes the code page leaves unassigned map to
// the C1 control of the same number, as browsers do.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives exactly one character, so the text is allocated at its final size and left
// uninitialized; the loop has to write every position. Byte 0x93 takes entry 0x13 of the table,
// U+201C, while 0xE9 lies outside the range and keeps its number as U+00E9.
QString decodeWindows1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = (byte >= 0x80 && byte <= 0x9F) ? QChar(windows1252High[byte - 0x80])
                                                : QChar(static_cast<char16_t>(byte));
    }
    return text;
}

// Replaces in place, so the length stays the same. A high half followed by a low half is skipped
// as a pair; a low half on its own, or a high half at the end or before anything else, becomes
// U+FFFD.
void replaceUnpairedSurrogates(QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter;
    }
}

QString decode(std::string_view bytes, Charset charset) {
    // Windows-1252 leaves the switch early for its own table, as QStringConverter has no encoding
    // for it; the other charsets only choose the encoding for the shared decoder below.
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    switch (charset) {
    case Charset::Windows1252:
        return decodeWindows1252(bytes);
    case Charset::Utf8:
        encoding = QStringConverter::Utf8;
        break;
    case Charset::Utf16LE:
        encoding = QStringConverter::Utf16LE;
        break;
    case Charset::Utf16BE:
        encoding = QStringConverter::Utf16BE;
        break;
    case Charset::Utf32LE:
        encoding = QStringConverter::Utf32LE;
        break;
    case Charset::Utf32BE:
        encoding = QStringConverter::Utf32BE;
        break;
    }
    // The decoder skips a leading byte-order mark of its own encoding and replaces malformed
    // sequences with U+FFFD; stateless, it replaces a character cut off at the end too, instead
    // of keeping it back for bytes that never come.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The UTF-16 and UTF-32 decoders let halves of surrogate pairs through alone; the text
    // rules downstream expect well-formed text. The UTF-8 decoder never makes one.
    if (encoding != QStringConverter::Utf8)
        replaceUnpairedSurrogates(text);
    return text;
}

// The value of a charset= parameter that starts at pos (just after "charset"), or "".
std::string_view charsetValueAt(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '=')
        return {};
    ++pos;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    // In content="text/html; charset=utf-8" the value itself has no opening quote, so quote stays
    // 0 and the attribute's closing quote ends it. A slash ends only an unquoted value, so
    // charset=utf-8/> still gives "utf-8". With quote at 0, a NUL byte ends the value too.
    char quote = 0;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        quote = text[pos];
        ++pos;
    }
    const std::size_t start = pos;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == quote || c == ';' || c == '>' || c == '"' || c == '\'' || isSpace(c) ||
            (quote == 0 && c == '/'))
            break;
        ++pos;
    }
    return text.substr(start, pos - start);
}

} // namespace

std::string_view CharsetOfContentType(std::string_view contentType) {
    // Starts at the first semicolon, so the media type before it is never taken for a parameter.
    std::size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view parameter = contentType.substr(semicolon + 1);
        const std::size_t next = parameter.find(';');
        std::string_view current = trim(parameter.substr(0, next));
        // The size must pass 7 because the word alone, without "=", cannot hold a value. A longer
        // name that merely begins with "charset" is turned down by charsetValueAt, which wants "="
        // next.
        if (current.size() > 7 && equalsIgnoringCase(current.substr(0, 7), "charset")) {
            std::string_view value = charsetValueAt(current, 7);
            if (!value.empty())
                return value;
        }
        // next counts from the start of parameter, so it is moved back to a position in
        // contentType: in "a;b;charset=x" the first semicolon is at 1 and next is 1, which gives 1
        // + 1 + 1 = 3, the second semicolon.
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    }
    return {};
}

// Looks through the tags in order and returns the first value that is not empty, even if
// charsetOfLabel will not know it. A tag that the window cuts off is searched up to the window's
// end.
std::string_view CharsetOfMeta(std::string_view body) {
    const std::string_view window = body.substr(0, MetaCharsetWindow);
    std::size_t meta = findIgnoringCase(window, "<meta");
    while (meta != std::string_view::npos) {
        const std::size_t tagEnd = window.find('>', meta);
        const std::string_view tag = window.substr(
            meta, tagEnd == std::string_view::npos ? std::string_view::npos : tagEnd - meta);
        // Both <meta charset="x"> and content="text/html; charset=x" carry the word charset
        // followed by "=".
        std::size_t word = findIgnoringCase(tag, "charset");
        while (word != std::string_view::npos) {
            std::string_view value = charsetValueAt(tag, word + 7);
            if (!value.empty())
                return value;
            // The word can also stand without a value, as in name="charset", so the search goes on
            // behind it within the same tag.
            word = findIgnoringCase(tag, "charset", word + 7);
        }
        // With no closing ">" the tag already reached the window's end. Going on would pass npos
        // as the start position, and the sum in findIgnoringCase would wrap round.
        if (tagEnd == std::string_view::npos)
            break;
        meta = findIgnoringCase(window, "<meta", tagEnd);
    }
    return {};
}

// Reads one character per turn: the lead byte sets the length and, for four lead bytes, a narrower
// range for the second byte. E0 80 80 fails because 0x80 is below 0xA0, and ED A0 80, which would
// be U+D800, because 0xA0 is above 0x9F. An empty body counts as valid.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0)
                low = 0xA0; // overlong below U+0800
            if (b0 == 0xED)
                high = 0x9F; // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0)
                low = 0x90; // overlong below U+10000
            if (b0 == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            // Stray continuation bytes end up here, as do C0 and C1, which could only start
            // overlong forms, and F5 to FF, which start nothing up to U+10FFFF.
            return false;
        }
        // Has to come before the reads below: a character cut off at the end makes the whole body
        // invalid instead of reading past it.
        if (i + length > n)
            return false;
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        if (b1 < low || b1 > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if (b < 0x80 || b > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

QString DecodeBody(std::string_view body, std::string_view contentType) {
    if (auto declared = charsetOfLabel(CharsetOfContentType(contentType)))
        return decode(body, *declared);
    // Reached only when the header names no known charset. The mark is cut off here, so it never
    // becomes part of the text.
    if (auto bom = byteOrderMark(body))
        return decode(body.substr(bom->length), bom->charset);
    if (auto declared = charsetOfLabel(CharsetOfMeta(body))) {
        // A <meta> that could be read as ASCII cannot be in UTF-16 or UTF-32: a page that says
        // so is really in UTF-8.
        const Charset charset =
            (*declared == Charset::Windows1252) ? Charset::Windows1252 : Charset::Utf8;
        return decode(body, charset);
    }
    // Pure ASCII passes this test too and reads the same in either charset, so the choice matters
    // only for bytes from 0x80 up.
    if (IsValidUtf8(body))
        return decode(body, Charset::Utf8);
    // The last resort cannot fail, since each byte value has a character in Windows-1252.
    return decodeWindows1252(body);
}

} // namespace spindrel::fetch
