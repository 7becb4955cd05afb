#include "fetch/CharsetDecoding.h"

#include "fetch/AsciiWords.h"

#include <QStringDecoder>

#include <array>
#include <optional>

namespace spindrel::fetch {
namespace {

// The characters of the bytes 0x80-0xFF of a charset that keeps ASCII below them and reads each
// byte as one character.
using HighHalf = std::array<char16_t, 128>;

// Characters 0x80-0x9F of Windows-1252. The five bytes the code page leaves unassigned map to
// the C1 control of the same number, as browsers do.
constexpr std::array<char16_t, 32> windows1252C1Range = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr HighHalf windows1252High = [] {
    HighHalf high{};
    for (std::size_t i = 0; i < high.size(); ++i)
        high[i] = i < windows1252C1Range.size() ? windows1252C1Range[i] : char16_t(0x80 + i);
    return high;
}();

// x-user-defined: the bytes above ASCII go to a private-use range, one for one.
constexpr HighHalf userDefinedHigh = [] {
    HighHalf high{};
    for (std::size_t i = 0; i < high.size(); ++i)
        high[i] = char16_t(0xF780 + i);
    return high;
}();

QString decodeSingleByte(std::string_view bytes, const HighHalf& high) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (IsAsciiWordAt(bytes, i)) {
            for (std::size_t k = 0; k < AsciiWordBytes; ++k)
                out[i + k] = static_cast<unsigned char>(bytes[i + k]);
            i += AsciiWordBytes;
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = byte < 0x80 ? char16_t(byte) : high[byte - 0x80];
        ++i;
    }
    return text;
}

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

QByteArrayView viewOf(std::string_view bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString decodeUnicode(std::string_view bytes, QStringConverter::Encoding encoding) {
    // The decoder skips a leading byte-order mark of its own encoding and replaces malformed
    // sequences with U+FFFD; stateless, it replaces a character cut off at the end too, instead
    // of keeping it back for bytes that never come.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(viewOf(bytes));
    // The UTF-16 and UTF-32 decoders let halves of surrogate pairs through alone; the text
    // rules downstream expect well-formed text. The UTF-8 decoder never makes one.
    if (encoding != QStringConverter::Utf8)
        replaceUnpairedSurrogates(text);
    return text;
}

// The name under which the system's ICU reads a single-byte charset; null for the others.
const char* singleByteIcuName(Charset charset) {
    switch (charset) {
    case Charset::Ibm866:
        return "IBM866";
    case Charset::Iso8859_2:
        return "ISO-8859-2";
    case Charset::Iso8859_3:
        return "ISO-8859-3";
    case Charset::Iso8859_4:
        return "ISO-8859-4";
    case Charset::Iso8859_5:
        return "ISO-8859-5";
    case Charset::Iso8859_6:
        return "ISO-8859-6";
    case Charset::Iso8859_7:
        return "ISO-8859-7";
    // The logical and the visual Hebrew order differ in display only, not in their bytes.
    case Charset::Iso8859_8:
    case Charset::Iso8859_8I:
        return "ISO-8859-8";
    case Charset::Iso8859_10:
        return "ISO-8859-10";
    case Charset::Iso8859_13:
        return "ISO-8859-13";
    case Charset::Iso8859_14:
        return "ISO-8859-14";
    case Charset::Iso8859_15:
        return "ISO-8859-15";
    case Charset::Iso8859_16:
        return "ISO-8859-16";
    case Charset::Koi8R:
        return "KOI8-R";
    case Charset::Koi8U:
        return "KOI8-U";
    case Charset::Macintosh:
        return "macintosh";
    case Charset::Windows874:
        return "windows-874";
    case Charset::Windows1250:
        return "windows-1250";
    case Charset::Windows1251:
        return "windows-1251";
    case Charset::Windows1253:
        return "windows-1253";
    case Charset::Windows1254:
        return "windows-1254";
    case Charset::Windows1255:
        return "windows-1255";
    case Charset::Windows1256:
        return "windows-1256";
    case Charset::Windows1257:
        return "windows-1257";
    case Charset::Windows1258:
        return "windows-1258";
    case Charset::XMacCyrillic:
        return "x-mac-cyrillic";
    default:
        return nullptr;
    }
}

// The name under which the system's ICU reads a multi-byte charset as browsers read it; null
// for the others.
const char* multiByteIcuName(Charset charset) {
    switch (charset) {
    // Browsers read GBK with the GB18030 decoder, a superset.
    case Charset::Gbk:
    case Charset::Gb18030:
        return "gb18030";
    // Browsers' Big5 holds the Hong Kong additions.
    case Charset::Big5:
        return "Big5-HKSCS";
    case Charset::EucJp:
        return "EUC-JP";
    case Charset::Iso2022Jp:
        return "ISO-2022-JP";
    // Browsers' Shift_JIS is Windows code page 932 and their EUC-KR is code page 949.
    case Charset::ShiftJis:
        return "windows-31j";
    case Charset::EucKr:
        return "windows-949";
    default:
        return nullptr;
    }
}

// Where browsers read a byte otherwise than the system's ICU does: their KOI8-U holds the
// Belarusian letters, their Windows-1255 the Hebrew point holam haser.
struct Correction {
    Charset charset;
    unsigned char byte;
    char16_t character;
};
constexpr Correction corrections[] = {{Charset::Koi8U, 0xAE, 0x045E},
                                      {Charset::Koi8U, 0xBE, 0x040E},
                                      {Charset::Windows1255, 0xCA, 0x05BA}};

// ICU's substitute for a malformed sequence in some of its tables, instead of U+FFFD.
constexpr char16_t icuSubstitute = 0x001A;

// The tables of the single-byte charsets the system's ICU reads, made once from ICU's reading
// of each byte; none for a charset it lacks. Shared by every thread, and never changed.
const std::array<std::optional<HighHalf>, CharsetCount>& icuSingleByteTables() {
    static const auto tables = [] {
        std::array<std::optional<HighHalf>, CharsetCount> made;
        std::array<char, 128> highBytes{};
        for (std::size_t i = 0; i < highBytes.size(); ++i)
            highBytes[i] = static_cast<char>(0x80 + i);
        for (std::size_t c = 0; c < CharsetCount; ++c) {
            const char* name = singleByteIcuName(static_cast<Charset>(c));
            if (name == nullptr)
                continue;
            QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
            if (!decoder.isValid())
                continue;
            const QString text = decoder(QByteArrayView(highBytes.data(), highBytes.size()));
            if (text.size() != qsizetype(highBytes.size()))
                continue;
            HighHalf high{};
            for (std::size_t i = 0; i < high.size(); ++i) {
                const char16_t character = text.at(qsizetype(i)).unicode();
                high[i] =
                    character == icuSubstitute ? char16_t(QChar::ReplacementCharacter) : character;
            }
            made[c] = high;
        }
        for (const Correction& correction : corrections) {
            if (auto& table = made[std::size_t(correction.charset)])
                (*table)[correction.byte - 0x80] = correction.character;
        }
        return made;
    }();
    return tables;
}

const HighHalf* icuSingleByteTable(Charset charset) {
    const auto& table = icuSingleByteTables()[std::size_t(charset)];
    return table ? &*table : nullptr;
}

// Whether the system's ICU has each multi-byte charset, found once.
bool icuReadsMultiByte(Charset charset) {
    static const auto available = [] {
        std::array<bool, CharsetCount> found{};
        for (std::size_t c = 0; c < CharsetCount; ++c) {
            const char* name = multiByteIcuName(static_cast<Charset>(c));
            found[c] = name != nullptr && QStringDecoder(name).isValid();
        }
        return found;
    }();
    return available[std::size_t(charset)];
}

QString decodeMultiByte(std::string_view bytes, const char* icuName) {
    // One decoder per body: an ICU decoder holds the state of its stream and is never shared
    // between threads.
    QStringDecoder decoder(icuName);
    QString text = decoder(viewOf(bytes));
    // ICU keeps a character cut off at the end back for bytes to come, even when told the
    // stream is whole. A line feed, never part of a multi-byte character, ends it as malformed;
    // the line feed itself goes again.
    QString tail = decoder(QByteArrayView("\n", 1));
    if (tail.endsWith(QChar('\n')))
        tail.chop(1);
    text += tail;
    // A body without the byte 0x1A has no U+001A of its own: every one is ICU's substitute.
    if (bytes.find('\x1A') == std::string_view::npos)
        text.replace(QChar(icuSubstitute), QChar(QChar::ReplacementCharacter));
    return text;
}

} // namespace

bool CanDecode(Charset charset) {
    if (singleByteIcuName(charset) != nullptr)
        return icuSingleByteTable(charset) != nullptr;
    if (multiByteIcuName(charset) != nullptr)
        return icuReadsMultiByte(charset);
    return true;
}

QString DecodeAs(std::string_view bytes, Charset charset) {
    switch (charset) {
    case Charset::Utf8:
        return decodeUnicode(bytes, QStringConverter::Utf8);
    case Charset::Utf16LE:
        return decodeUnicode(bytes, QStringConverter::Utf16LE);
    case Charset::Utf16BE:
        return decodeUnicode(bytes, QStringConverter::Utf16BE);
    case Charset::Utf32LE:
        return decodeUnicode(bytes, QStringConverter::Utf32LE);
    case Charset::Utf32BE:
        return decodeUnicode(bytes, QStringConverter::Utf32BE);
    case Charset::Windows1252:
        return decodeSingleByte(bytes, windows1252High);
    case Charset::XUserDefined:
        return decodeSingleByte(bytes, userDefinedHigh);
    case Charset::Replacement:
        return bytes.empty() ? QString() : QString(QChar::ReplacementCharacter);
    default:
        break;
    }
    if (const HighHalf* table = icuSingleByteTable(charset))
        return decodeSingleByte(bytes, *table);
    if (icuReadsMultiByte(charset))
        return decodeMultiByte(bytes, multiByteIcuName(charset));
    return decodeSingleByte(bytes, windows1252High);
}

} // namespace spindrel::fetch
