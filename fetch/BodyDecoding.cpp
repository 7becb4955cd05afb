/*
 * Finds out which charset a fetched body is in and hands the bytes to DecodeAs. DecodeBody tries
 * its sources in turn and returns at the first that yields a charset CanDecode accepts, so a later
 * source is looked at only when the earlier ones gave nothing usable. The label finders return
 * views into the text they were given, or an empty view, so that text must outlive the label. No
 * state is kept between calls.
 */
#include "fetch/BodyDecoding.h"

#include "fetch/AsciiText.h"
#include "fetch/AsciiWords.h"
#include "fetch/CharsetDecoding.h"
#include "fetch/CharsetLabels.h"

#include <optional>

namespace spindrel::fetch {
namespace {

// Folds only A-Z; bytes above ASCII must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// Finds needle (lower case) in haystack, letter case ignored, from position from.
std::size_t findIgnoringCase(std::string_view haystack, std::string_view needle,
                             std::size_t from = 0) {
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        if (equalsIgnoringCase(haystack.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

// The charset a label names, when this program can read it.
std::optional<Charset> readableCharset(std::string_view label) {
    const std::optional<Charset> charset = CharsetOfLabel(label);
    // A known label can still name a charset that the system's ICU lacks; it then counts as no
    // label at all.
    if (charset && CanDecode(*charset))
        return charset;
    return std::nullopt;
}

// What a <meta> declaration means: one that could be read as ASCII cannot be in UTF-16 or
// UTF-32, so a page that says so is really in UTF-8; and browsers read a page that declares
// x-user-defined there as Windows-1252.
Charset charsetOfMetaDeclaration(Charset declared) {
    switch (declared) {
    case Charset::Utf16LE:
    case Charset::Utf16BE:
    case Charset::Utf32LE:
    case Charset::Utf32BE:
        return Charset::Utf8;
    case Charset::XUserDefined:
        return Charset::Windows1252;
    default:
        return declared;
    }
}

struct BomMatch {
    Charset charset;
    std::size_t length;
};

std::optional<BomMatch> byteOrderMark(std::string_view body) {
    auto startsWith = [&](std::string_view prefix) {
        // substr clamps to the body's end, so a body shorter than the mark compares unequal.
        return body.substr(0, prefix.size()) == prefix;
    };
    using namespace std::string_view_literals;
    if (startsWith("\xEF\xBB\xBF"sv))
        return BomMatch{Charset::Utf8, 3};
    // Must come before the UTF-16LE test: FF FE 00 00 also starts with FF FE and would be taken
    // for UTF-16LE followed by a NUL.
    if (startsWith("\xFF\xFE\x00\x00"sv))
        return BomMatch{Charset::Utf32LE, 4};
    // The sv suffix keeps the NULs. As a plain C string this mark would have length 0 and match
    // every body.
    if (startsWith("\x00\x00\xFE\xFF"sv))
        return BomMatch{Charset::Utf32BE, 4};
    if (startsWith("\xFF\xFE"sv))
        return BomMatch{Charset::Utf16LE, 2};
    if (startsWith("\xFE\xFF"sv))
        return BomMatch{Charset::Utf16BE, 2};
    return std::nullopt;
}

// The value of a charset= parameter that starts at pos (just after "charset"), or "".
std::string_view charsetValueAt(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsAsciiSpace(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '=')
        return {};
    ++pos;
    while (pos < text.size() && IsAsciiSpace(text[pos]))
        ++pos;
    char quote = 0;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        quote = text[pos];
        ++pos;
    }
    const std::size_t start = pos;
    while (pos < text.size()) {
        const char c = text[pos];
        // Any quote ends the value, not just the one that opened it: in content="text/html;
        // charset=x" the value has no opening quote and stops at the one closing content. A slash
        // ends only an unquoted value, so <meta charset=utf-8/> gives utf-8. While quote is 0, a
        // NUL byte ends the value too.
        if (c == quote || c == ';' || c == '>' || c == '"' || c == '\'' || IsAsciiSpace(c) ||
            (quote == 0 && c == '/'))
            break;
        ++pos;
    }
    return text.substr(start, pos - start);
}

} // namespace

std::string_view CharsetOfContentType(std::string_view contentType) {
    // Starting at the first semicolon skips the media type itself.
    std::size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view parameter = contentType.substr(semicolon + 1);
        const std::size_t next = parameter.find(';');
        std::string_view current = TrimAscii(parameter.substr(0, next));
        // Seven letters alone carry no value. A longer name that merely begins with charset passes
        // here, but charsetValueAt then finds no "=" and returns nothing.
        if (current.size() > 7 && equalsIgnoringCase(current.substr(0, 7), "charset")) {
            std::string_view value = charsetValueAt(current, 7);
            if (!value.empty())
                return value;
        }
        // next counts from the start of parameter, one past semicolon. In "text/html; a=b;
        // charset=utf-8" semicolon is 9 and next is 4, so the following one is at 9 + 1 + 4 = 14.
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    }
    return {};
}

std::string_view CharsetOfMeta(std::string_view body) {
    // Cutting the window first bounds the whole search, so a label that straddles its end comes
    // out shortened.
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
            // The first label found is final even when it is unknown; DecodeBody then goes on to
            // the UTF-8 check, not to a later <meta>.
            if (!value.empty())
                return value;
            // The word may stand without a value, as in name="charset", so the rest of the same
            // tag is searched too.
            word = findIgnoringCase(tag, "charset", word + 7);
        }
        // An unclosed tag was taken to the end of the window, which leaves nothing to search.
        if (tagEnd == std::string_view::npos)
            break;
        meta = findIgnoringCase(window, "<meta", tagEnd);
    }
    return {};
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (IsAsciiWordAt(bytes, i)) {
            i += AsciiWordBytes;
            continue;
        }
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The range allowed for the second byte. Some lead bytes narrow it below; third and fourth
        // bytes always have the full 80-BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only start overlong forms of ASCII, so they fall to the last branch with
        // stray continuation bytes and F5-FF.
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
            return false;
        }
        // Checked before any continuation byte is read. A body cut off inside its last character
        // is therefore not valid, and DecodeBody reads it all as Windows-1252 unless a label or
        // mark decided earlier.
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
    if (auto declared = readableCharset(CharsetOfContentType(contentType)))
        return DecodeAs(body, *declared);
    // The mark is cut off so that it does not become a character of the text.
    if (auto bom = byteOrderMark(body))
        return DecodeAs(body.substr(bom->length), bom->charset);
    if (auto declared = readableCharset(CharsetOfMeta(body)))
        return DecodeAs(body, charsetOfMetaDeclaration(*declared));
    // Plain ASCII and an empty body pass here as well.
    if (IsValidUtf8(body))
        return DecodeAs(body, Charset::Utf8);
    // The last resort cannot fail, since its table has a character for every byte.
    return DecodeAs(body, Charset::Windows1252);
}

} // namespace spindrel::fetch
