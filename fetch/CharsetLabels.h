#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace spindrel::fetch {

// The charsets a page can declare, as browsers read them, and UTF-32 besides (which browsers
// dropped and this program still reads).
enum class Charset {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    // Charsets that smuggle markup past filters (ISO-2022-KR, HZ and their kind) read as one
    // U+FFFD, as browsers read them.
    Replacement,
    Utf16BE,
    Utf16LE,
    XUserDefined,
    Utf32LE,
    Utf32BE,
};

inline constexpr std::size_t CharsetCount = std::size_t(Charset::Utf32BE) + 1;

// The charset a label names, matched as browsers match labels: ASCII letter case ignored,
// white space at either end trimmed. So "latin1", "us-ascii" and "iso-8859-1" name
// Windows-1252, "gb2312" names GBK and "ks_c_5601-1987" names EUC-KR. None for a label that
// browsers do not know.
std::optional<Charset> CharsetOfLabel(std::string_view label);

} // namespace spindrel::fetch
