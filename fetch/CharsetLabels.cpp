#include "fetch/CharsetLabels.h"

#include "fetch/AsciiText.h"

#include <algorithm>
#include <array>

namespace spindrel::fetch {
namespace {

struct Label {
    std::string_view name; // in lower case
    Charset charset;
};

// Every label browsers accept, and the charset each names.
constexpr Label Labels[] = {
    {"unicode-1-1-utf-8", Charset::Utf8},
    {"unicode11utf8", Charset::Utf8},
    {"unicode20utf8", Charset::Utf8},
    {"utf-8", Charset::Utf8},
    {"utf8", Charset::Utf8},
    {"x-unicode20utf8", Charset::Utf8},

    {"866", Charset::Ibm866},
    {"cp866", Charset::Ibm866},
    {"csibm866", Charset::Ibm866},
    {"ibm866", Charset::Ibm866},

    {"csisolatin2", Charset::Iso8859_2},
    {"iso-8859-2", Charset::Iso8859_2},
    {"iso-ir-101", Charset::Iso8859_2},
    {"iso8859-2", Charset::Iso8859_2},
    {"iso88592", Charset::Iso8859_2},
    {"iso_8859-2", Charset::Iso8859_2},
    {"iso_8859-2:1987", Charset::Iso8859_2},
    {"l2", Charset::Iso8859_2},
    {"latin2", Charset::Iso8859_2},

    {"csisolatin3", Charset::Iso8859_3},
    {"iso-8859-3", Charset::Iso8859_3},
    {"iso-ir-109", Charset::Iso8859_3},
    {"iso8859-3", Charset::Iso8859_3},
    {"iso88593", Charset::Iso8859_3},
    {"iso_8859-3", Charset::Iso8859_3},
    {"iso_8859-3:1988", Charset::Iso8859_3},
    {"l3", Charset::Iso8859_3},
    {"latin3", Charset::Iso8859_3},

    {"csisolatin4", Charset::Iso8859_4},
    {"iso-8859-4", Charset::Iso8859_4},
    {"iso-ir-110", Charset::Iso8859_4},
    {"iso8859-4", Charset::Iso8859_4},
    {"iso88594", Charset::Iso8859_4},
    {"iso_8859-4", Charset::Iso8859_4},
    {"iso_8859-4:1988", Charset::Iso8859_4},
    {"l4", Charset::Iso8859_4},
    {"latin4", Charset::Iso8859_4},

    {"csisolatincyrillic", Charset::Iso8859_5},
    {"cyrillic", Charset::Iso8859_5},
    {"iso-8859-5", Charset::Iso8859_5},
    {"iso-ir-144", Charset::Iso8859_5},
    {"iso8859-5", Charset::Iso8859_5},
    {"iso88595", Charset::Iso8859_5},
    {"iso_8859-5", Charset::Iso8859_5},
    {"iso_8859-5:1988", Charset::Iso8859_5},

    {"arabic", Charset::Iso8859_6},
    {"asmo-708", Charset::Iso8859_6},
    {"csiso88596e", Charset::Iso8859_6},
    {"csiso88596i", Charset::Iso8859_6},
    {"csisolatinarabic", Charset::Iso8859_6},
    {"ecma-114", Charset::Iso8859_6},
    {"iso-8859-6", Charset::Iso8859_6},
    {"iso-8859-6-e", Charset::Iso8859_6},
    {"iso-8859-6-i", Charset::Iso8859_6},
    {"iso-ir-127", Charset::Iso8859_6},
    {"iso8859-6", Charset::Iso8859_6},
    {"iso88596", Charset::Iso8859_6},
    {"iso_8859-6", Charset::Iso8859_6},
    {"iso_8859-6:1987", Charset::Iso8859_6},

    {"csisolatingreek", Charset::Iso8859_7},
    {"ecma-118", Charset::Iso8859_7},
    {"elot_928", Charset::Iso8859_7},
    {"greek", Charset::Iso8859_7},
    {"greek8", Charset::Iso8859_7},
    {"iso-8859-7", Charset::Iso8859_7},
    {"iso-ir-126", Charset::Iso8859_7},
    {"iso8859-7", Charset::Iso8859_7},
    {"iso88597", Charset::Iso8859_7},
    {"iso_8859-7", Charset::Iso8859_7},
    {"iso_8859-7:1987", Charset::Iso8859_7},
    {"sun_eu_greek", Charset::Iso8859_7},

    {"csiso88598e", Charset::Iso8859_8},
    {"csisolatinhebrew", Charset::Iso8859_8},
    {"hebrew", Charset::Iso8859_8},
    {"iso-8859-8", Charset::Iso8859_8},
    {"iso-8859-8-e", Charset::Iso8859_8},
    {"iso-ir-138", Charset::Iso8859_8},
    {"iso8859-8", Charset::Iso8859_8},
    {"iso88598", Charset::Iso8859_8},
    {"iso_8859-8", Charset::Iso8859_8},
    {"iso_8859-8:1988", Charset::Iso8859_8},
    {"visual", Charset::Iso8859_8},

    {"csiso88598i", Charset::Iso8859_8I},
    {"iso-8859-8-i", Charset::Iso8859_8I},
    {"logical", Charset::Iso8859_8I},

    {"csisolatin6", Charset::Iso8859_10},
    {"iso-8859-10", Charset::Iso8859_10},
    {"iso-ir-157", Charset::Iso8859_10},
    {"iso8859-10", Charset::Iso8859_10},
    {"iso885910", Charset::Iso8859_10},
    {"l6", Charset::Iso8859_10},
    {"latin6", Charset::Iso8859_10},

    {"iso-8859-13", Charset::Iso8859_13},
    {"iso8859-13", Charset::Iso8859_13},
    {"iso885913", Charset::Iso8859_13},

    {"iso-8859-14", Charset::Iso8859_14},
    {"iso8859-14", Charset::Iso8859_14},
    {"iso885914", Charset::Iso8859_14},

    {"csisolatin9", Charset::Iso8859_15},
    {"iso-8859-15", Charset::Iso8859_15},
    {"iso8859-15", Charset::Iso8859_15},
    {"iso885915", Charset::Iso8859_15},
    {"iso_8859-15", Charset::Iso8859_15},
    {"l9", Charset::Iso8859_15},

    {"iso-8859-16", Charset::Iso8859_16},

    {"cskoi8r", Charset::Koi8R},
    {"koi", Charset::Koi8R},
    {"koi8", Charset::Koi8R},
    {"koi8-r", Charset::Koi8R},
    {"koi8_r", Charset::Koi8R},

    {"koi8-ru", Charset::Koi8U},
    {"koi8-u", Charset::Koi8U},

    {"csmacintosh", Charset::Macintosh},
    {"mac", Charset::Macintosh},
    {"macintosh", Charset::Macintosh},
    {"x-mac-roman", Charset::Macintosh},

    {"dos-874", Charset::Windows874},
    {"iso-8859-11", Charset::Windows874},
    {"iso8859-11", Charset::Windows874},
    {"iso885911", Charset::Windows874},
    {"tis-620", Charset::Windows874},
    {"windows-874", Charset::Windows874},

    {"cp1250", Charset::Windows1250},
    {"windows-1250", Charset::Windows1250},
    {"x-cp1250", Charset::Windows1250},

    {"cp1251", Charset::Windows1251},
    {"windows-1251", Charset::Windows1251},
    {"x-cp1251", Charset::Windows1251},

    // A page labelled Latin-1 or ASCII that uses the 0x80-0x9F range means the Windows
    // characters.
    {"ansi_x3.4-1968", Charset::Windows1252},
    {"ascii", Charset::Windows1252},
    {"cp1252", Charset::Windows1252},
    {"cp819", Charset::Windows1252},
    {"csisolatin1", Charset::Windows1252},
    {"ibm819", Charset::Windows1252},
    {"iso-8859-1", Charset::Windows1252},
    {"iso-ir-100", Charset::Windows1252},
    {"iso8859-1", Charset::Windows1252},
    {"iso88591", Charset::Windows1252},
    {"iso_8859-1", Charset::Windows1252},
    {"iso_8859-1:1987", Charset::Windows1252},
    {"l1", Charset::Windows1252},
    {"latin1", Charset::Windows1252},
    {"us-ascii", Charset::Windows1252},
    {"windows-1252", Charset::Windows1252},
    {"x-ascii", Charset::Windows1252},
    {"x-cp1252", Charset::Windows1252},

    {"cp1253", Charset::Windows1253},
    {"windows-1253", Charset::Windows1253},
    {"x-cp1253", Charset::Windows1253},

    {"cp1254", Charset::Windows1254},
    {"csisolatin5", Charset::Windows1254},
    {"iso-8859-9", Charset::Windows1254},
    {"iso-ir-148", Charset::Windows1254},
    {"iso8859-9", Charset::Windows1254},
    {"iso88599", Charset::Windows1254},
    {"iso_8859-9", Charset::Windows1254},
    {"iso_8859-9:1989", Charset::Windows1254},
    {"l5", Charset::Windows1254},
    {"latin5", Charset::Windows1254},
    {"windows-1254", Charset::Windows1254},
    {"x-cp1254", Charset::Windows1254},

    {"cp1255", Charset::Windows1255},
    {"windows-1255", Charset::Windows1255},
    {"x-cp1255", Charset::Windows1255},

    {"cp1256", Charset::Windows1256},
    {"windows-1256", Charset::Windows1256},
    {"x-cp1256", Charset::Windows1256},

    {"cp1257", Charset::Windows1257},
    {"windows-1257", Charset::Windows1257},
    {"x-cp1257", Charset::Windows1257},

    {"cp1258", Charset::Windows1258},
    {"windows-1258", Charset::Windows1258},
    {"x-cp1258", Charset::Windows1258},

    {"x-mac-cyrillic", Charset::XMacCyrillic},
    {"x-mac-ukrainian", Charset::XMacCyrillic},

    {"chinese", Charset::Gbk},
    {"csgb2312", Charset::Gbk},
    {"csiso58gb231280", Charset::Gbk},
    {"gb2312", Charset::Gbk},
    {"gb_2312", Charset::Gbk},
    {"gb_2312-80", Charset::Gbk},
    {"gbk", Charset::Gbk},
    {"iso-ir-58", Charset::Gbk},
    {"x-gbk", Charset::Gbk},

    {"gb18030", Charset::Gb18030},

    {"big5", Charset::Big5},
    {"big5-hkscs", Charset::Big5},
    {"cn-big5", Charset::Big5},
    {"csbig5", Charset::Big5},
    {"x-x-big5", Charset::Big5},

    {"cseucpkdfmtjapanese", Charset::EucJp},
    {"euc-jp", Charset::EucJp},
    {"x-euc-jp", Charset::EucJp},

    {"csiso2022jp", Charset::Iso2022Jp},
    {"iso-2022-jp", Charset::Iso2022Jp},

    {"csshiftjis", Charset::ShiftJis},
    {"ms932", Charset::ShiftJis},
    {"ms_kanji", Charset::ShiftJis},
    {"shift-jis", Charset::ShiftJis},
    {"shift_jis", Charset::ShiftJis},
    {"sjis", Charset::ShiftJis},
    {"windows-31j", Charset::ShiftJis},
    {"x-sjis", Charset::ShiftJis},

    {"cseuckr", Charset::EucKr},
    {"csksc56011987", Charset::EucKr},
    {"euc-kr", Charset::EucKr},
    {"iso-ir-149", Charset::EucKr},
    {"korean", Charset::EucKr},
    {"ks_c_5601-1987", Charset::EucKr},
    {"ks_c_5601-1989", Charset::EucKr},
    {"ksc5601", Charset::EucKr},
    {"ksc_5601", Charset::EucKr},
    {"windows-949", Charset::EucKr},

    {"csiso2022kr", Charset::Replacement},
    {"hz-gb-2312", Charset::Replacement},
    {"iso-2022-cn", Charset::Replacement},
    {"iso-2022-cn-ext", Charset::Replacement},
    {"iso-2022-kr", Charset::Replacement},
    {"replacement", Charset::Replacement},

    {"unicodefffe", Charset::Utf16BE},
    {"utf-16be", Charset::Utf16BE},

    {"csunicode", Charset::Utf16LE},
    {"iso-10646-ucs-2", Charset::Utf16LE},
    {"ucs-2", Charset::Utf16LE},
    {"unicode", Charset::Utf16LE},
    {"unicodefeff", Charset::Utf16LE},
    {"utf-16", Charset::Utf16LE},
    {"utf-16le", Charset::Utf16LE},

    {"x-user-defined", Charset::XUserDefined},

    {"utf-32", Charset::Utf32LE},
    {"utf-32le", Charset::Utf32LE},
    {"utf-32be", Charset::Utf32BE},
};

constexpr std::size_t LongestLabel =
    std::max_element(std::begin(Labels), std::end(Labels), [](const Label& a, const Label& b) {
        return a.name.size() < b.name.size();
    })->name.size();

} // namespace

std::optional<Charset> CharsetOfLabel(std::string_view label) {
    // The labels in order, for a binary search.
    static const auto sorted = [] {
        std::array<Label, std::size(Labels)> labels;
        std::copy(std::begin(Labels), std::end(Labels), labels.begin());
        std::sort(labels.begin(), labels.end(),
                  [](const Label& a, const Label& b) { return a.name < b.name; });
        return labels;
    }();
    label = TrimAscii(label);
    if (label.size() > LongestLabel)
        return std::nullopt;
    std::array<char, LongestLabel> lower{};
    std::transform(label.begin(), label.end(), lower.begin(), LowerAscii);
    const std::string_view wanted(lower.data(), label.size());
    const auto found = std::lower_bound(
        sorted.begin(), sorted.end(), wanted,
        [](const Label& entry, std::string_view name) { return entry.name < name; });
    if (found == sorted.end() || found->name != wanted)
        return std::nullopt;
    return found->charset;
}

} // namespace spindrel::fetch
