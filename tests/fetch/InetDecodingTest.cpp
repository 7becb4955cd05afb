// Decoding of fetched bodies to text, by the rules browsers use.
#include "fetch/BodyDecoding.h"
#include "fetch/CharsetLabels.h"

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace spindrel::fetch {
namespace {

using namespace std::string_literals;

// Decoding checks that work on byte strings in memory, with no server. A table of bodies and
// Content-Type values is run through DecodeBody, one test a row, and smaller tests then call
// CharsetOfMeta, CharsetOfContentType, CharsetOfLabel and IsValidUtf8 directly. Together the rows
// fix the order in which a charset is chosen: a known label in the header, then a byte order mark,
// then a meta declaration, then UTF-8 if the bytes are valid, and Windows-1252 otherwise. An
// unknown label counts as absent, so the choice moves on to the next source.
struct DecodeCase {
    const char* name;
    std::string contentType;
    std::string body;
    QString expected;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }
};

// Bodies that hold a NUL carry the s suffix, because a std::string made from a plain literal ends
// at the first NUL: "h\0i\0" without it would be just "h". Some literals are split in two, because
// a hex escape takes in as many hex digits as follow it: "\xFFb" would be read as the single
// escape FFB, which doesn't fit a char. Keep both habits in new rows. A row's name becomes part of
// a test name, so it must be unique and made of letters, digits and underscores.
const DecodeCase decodeCases[] = {
    {"HeaderWindows1252EuroSign", "text/html; charset=windows-1252", "\x80", QStringLiteral("€")},
    {"HeaderLatin1ReadsAsWindows1252", "text/html; charset=ISO-8859-1", "\x93hi\x94",
     QStringLiteral("“hi”")},
    {"HeaderAsciiReadsAsWindows1252", "text/plain; charset=us-ascii", "caf\xE9\x99",
     QStringLiteral("café™")},
    {"Windows1252UnassignedByteIsC1Control", "text/html; charset=cp1252", "\x81",
     QString(QChar(0x81))},
    {"HeaderUtf16LeWithoutBom", "text/html; charset=utf-16le", "h\0i\0"s, QStringLiteral("hi")},
    {"QuotedHeaderCharset", "text/html; charset=\"UTF-8\"", "caf\xC3\xA9", QStringLiteral("café")},
    {"HeaderWinsOverMeta", "text/html; charset=utf-8", "<meta charset=windows-1252>\xE2\x82\xAC",
     QStringLiteral("<meta charset=windows-1252>€")},
    {"HeaderWinsOverBom", "text/html; charset=windows-1252", "\xEF\xBB\xBF", QStringLiteral("ï»¿")},
    {"DeclaredUtf8InvalidBytesBecomeReplacement", "text/html; charset=utf-8",
     "a\xFF"
     "b",
     QStringLiteral("a\uFFFDb")},
    {"DeclaredUtf16OddLastByte", "text/html; charset=utf-16le", "h\0i"s, QStringLiteral("h\uFFFD")},
    {"Utf16LoneHighSurrogateAtEnd", "text/html; charset=utf-16be", "\0h\xD8\x3D"s,
     QStringLiteral("h\uFFFD")},
    {"Utf16LoneLowSurrogate", "text/html; charset=utf-16be", "\xDC\x3D\0h"s,
     QStringLiteral("\uFFFDh")},
    {"Utf16PairIsKept", "text/html; charset=utf-16be", "\xD8\x3D\xDE\x00"s, QStringLiteral("😀")},
    {"Utf8BomIsRemoved", "text/html",
     "\xEF\xBB\xBF"
     "caf\xC3\xA9",
     QStringLiteral("café")},
    {"Utf16LeBom", "text/html", "\xFF\xFEh\0i\0"s, QStringLiteral("hi")},
    {"Utf16BeBom", "", "\xFE\xFF\0h\0i"s, QStringLiteral("hi")},
    {"BomWinsOverMeta", "", "\xEF\xBB\xBF<meta charset=windows-1252>\xC3\xA9",
     QStringLiteral("<meta charset=windows-1252>é")},
    {"MetaCharset", "text/html", "<head><meta charset=\"windows-1252\"></head>\x80",
     QStringLiteral("<head><meta charset=\"windows-1252\"></head>€")},
    {"MetaHttpEquiv", "text/html",
     "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">\xE9",
     QStringLiteral(
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">é")},
    {"MetaUtf16MeansUtf8", "", "<meta charset=utf-16>caf\xC3\xA9",
     QStringLiteral("<meta charset=utf-16>café")},
    {"ValidUtf8WithoutDeclaration", "text/html", "caf\xC3\xA9 \xF0\x9F\x98\x80",
     QStringLiteral("café 😀")},
    {"InvalidUtf8WithoutDeclarationIsWindows1252", "text/html", "caf\xE9 \x80",
     QStringLiteral("café €")},
    {"UnknownHeaderLabelFallsToUtf8Check", "text/html; charset=x-klingon", "caf\xC3\xA9",
     QStringLiteral("café")},
    {"UnknownHeaderLabelFallsToMeta", "text/html; charset=x-klingon",
     "<meta charset=windows-1252>\xC3\xA9", QStringLiteral("<meta charset=windows-1252>Ã©")},
    {"UnknownMetaLabelFallsToWindows1252", "", "<meta charset=x-klingon>\xE9",
     QStringLiteral("<meta charset=x-klingon>é")},
    {"HeaderWindows1251", "text/html; charset=windows-1251", "\xEA\xEE\xF8\xEA\xE0",
     QStringLiteral("кошка")},
    {"HeaderLabelLetterCaseIgnored", "text/html; charset=X-CP1251", "\xEA\xEE\xF8\xEA\xE0",
     QStringLiteral("кошка")},
    {"MetaKoi8R", "", "<meta charset=koi8-r>\xCB\xCF\xDB\xCB\xC1",
     QStringLiteral("<meta charset=koi8-r>кошка")},
    {"Koi8UHoldsBelarusianLetters", "text/html; charset=koi8-u", "\xA4\xAE\xBE",
     QStringLiteral("єўЎ")},
    {"HeaderLatin2", "text/html; charset=latin2", "\xBF\xF3\xB3w", QStringLiteral("żółw")},
    {"MetaHttpEquivGreek", "",
     "<meta http-equiv=content-type content='text/html; charset=iso-8859-7'>\xE3\xDC\xF4\xE1",
     QStringLiteral("<meta http-equiv=content-type content='text/html; charset=iso-8859-7'>γάτα")},
    {"SingleByteUnassignedIsReplacement", "text/html; charset=iso-8859-7", "a\xAE",
     QStringLiteral("a\uFFFD")},
    {"LogicalHebrewReadsAsHebrew", "text/html; charset=iso-8859-8-i", "\xF9\xEC\xE5\xED",
     QStringLiteral("שלום")},
    {"Windows1255HolamHaser", "text/html; charset=windows-1255", "\xCA", QStringLiteral("\u05BA")},
    {"AsciiLabelReadsC1RangeAsWindows1252", "text/html; charset=ascii", "\x80\x8A\x9F",
     QStringLiteral("€ŠŸ")},
    {"HeaderShiftJisShortLabel", "text/html; charset=sjis", "\x93\xFA\x96\x7B",
     QStringLiteral("日本")},
    {"ShiftJisCutOffAtTheEnd", "text/html; charset=shift_jis", "\x93\xFA\x96",
     QStringLiteral("日\uFFFD")},
    {"MetaEucJp", "", "<meta charset=\"EUC-JP\">\xC6\xFC\xCB\xDC",
     QStringLiteral("<meta charset=\"EUC-JP\">日本")},
    {"EucJpMalformedIsReplacement", "text/html; charset=euc-jp",
     "a\xFF"
     "b",
     QStringLiteral("a\uFFFDb")},
    {"Gb2312ReadsAsGbk", "text/html; charset=gb2312", "\xD6\xD0\xCE\xC4", QStringLiteral("中文")},
    {"Gb18030FourByteSequence", "text/html; charset=gb18030",
     "\x81\x30\x81\x30"
     "a",
     QStringLiteral("\u0080a")},
    {"HeaderBig5", "text/html; charset=big5", "\xA4\xA4\xA4\xE5", QStringLiteral("中文")},
    {"KsC5601ReadsAsEucKr", "text/html; charset=ks_c_5601-1987", "\xC7\xD1\xB1\xB9",
     QStringLiteral("한국")},
    {"ReplacementLabelIsOneReplacementCharacter", "text/html; charset=iso-2022-kr",
     "\x1B$)Cabc\x0E!!", QStringLiteral("\uFFFD")},
    {"MetaReplacementLabel", "", "<meta charset=hz-gb-2312>~{<:Ky2;S{#,~}",
     QStringLiteral("\uFFFD")},
    {"HeaderUserDefined", "text/html; charset=x-user-defined", "a\x80\xFF",
     QStringLiteral("a\uF780\uF7FF")},
    {"MetaUserDefinedMeansWindows1252", "", "<meta charset=x-user-defined>\x80",
     QStringLiteral("<meta charset=x-user-defined>€")},
    {"LongAsciiRunsBesideHighBytes", "text/html; charset=koi8-r",
     "0123456789abcdef\xCB"
     "0123456\xCF",
     QStringLiteral("0123456789abcdefк0123456о")},
    {"NulIsKeptUndeclared", "", "a\0b"s, QString(QStringLiteral("a") + QChar(0) + QChar('b'))},
    {"NulIsKeptUtf8", "text/html; charset=utf-8", "a\0b"s,
     QString(QStringLiteral("a") + QChar(0) + QChar('b'))},
    {"NulIsKeptWindows1252", "", "a\0\xE9"s, QString(QStringLiteral("a") + QChar(0) + QChar(0xE9))},
    {"Empty", "", "", QString()},
};

// Empty on purpose: a row carries everything its test needs, so rows share no state and can run
// alone or in any order.
class DecodeBodyTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBodyTest, DecodesAsBrowsersDo) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeBody(c.body, c.contentType), c.expected);
}

// PrintToStringParamName prints the row to get the test's name, which goes through the PrintTo
// friend of DecodeCase. Without that friend the name would be built from a dump of the struct,
// which is not a valid test name.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeBodyTest, ::testing::ValuesIn(decodeCases),
                         ::testing::PrintToStringParamName());

// E2 82 are the first two of the three bytes of the euro sign (E2 82 AC). The test accepts one
// replacement character or several for them, and demands only that the text doesn't end silently
// at the 'a'.
TEST(BodyDecodingTest, CharacterCutOffAtTheEndIsReplacedNotDropped) {
    const QString text = DecodeBody("a\xE2\x82", "text/html; charset=utf-8");
    // Stops the test here if the text is too short, since front() and back() must not be called on
    // an empty string.
    ASSERT_GE(text.size(), 2);
    EXPECT_EQ(text.front(), QChar('a'));
    EXPECT_EQ(text.back(), QChar::ReplacementCharacter);
}

// Pins the edge of the part of the page that is searched for a meta declaration, and what decides
// the charset when the declaration lies outside it.
TEST(BodyDecodingTest, MetaBeyondTheWindowIsIgnored) {
    // The spaces fill the window exactly, so the tag begins at the first position past it.
    const std::string padding(MetaCharsetWindow, ' ');
    const std::string late = padding + "<meta charset=windows-1252>";
    EXPECT_EQ(CharsetOfMeta(late), "");
    // The tag is 27 characters long and starts 40 before the end of the window, so it ends 13
    // characters inside it.
    const std::string early =
        std::string(MetaCharsetWindow - 40, ' ') + "<meta charset=windows-1252>";
    EXPECT_EQ(CharsetOfMeta(early), "windows-1252");
    // A Windows-1252 byte late in a long page still decides against UTF-8.
    EXPECT_EQ(DecodeBody(late + "\x80", "").right(1), QStringLiteral("€"));
}

TEST(BodyDecodingTest, MetaWithoutCharsetIsSkipped) {
    // In the first tag "charset" is only the value of name, not an attribute, so the search has to
    // go on to the second tag. Single quotes around the value are removed.
    EXPECT_EQ(CharsetOfMeta("<meta name=\"charset\" content=\"x\"><meta charset='utf-8'>"),
              "utf-8");
    // An unquoted value may itself hold an equals sign; it must not be taken for a charset.
    EXPECT_EQ(CharsetOfMeta("<meta name=viewport content=width=device-width>"), "");
    // The input ends right after the equals sign: the result is empty, as if nothing were
    // declared.
    EXPECT_EQ(CharsetOfMeta("<meta charset="), "");
}

TEST(BodyDecodingTest, ContentTypeCharsetParameter) {
    EXPECT_EQ(CharsetOfContentType("text/html;charset=utf-8"), "utf-8");
    // The parameter's name is found in any letter case and behind other parameters, but its value
    // comes back as written. Folding the case is left to the label lookup.
    EXPECT_EQ(CharsetOfContentType("text/html; format=flowed; Charset=ISO-8859-1"), "ISO-8859-1");
    // The quotes are dropped and the value ends at the closing one, so "; x=y" is not part of it.
    EXPECT_EQ(CharsetOfContentType("text/html; charset=\"koi8-r\"; x=y"), "koi8-r");
    EXPECT_EQ(CharsetOfContentType("text/html"), "");
    // A parameter without a value gives the same empty string as a missing parameter, so callers
    // can't tell the two apart.
    EXPECT_EQ(CharsetOfContentType("text/html; charset="), "");
}

TEST(BodyDecodingTest, LabelsMatchAsBrowsersMatchThem) {
    // White space around the label and its letter case are ignored.
    EXPECT_EQ(CharsetOfLabel(" \tKOI8-r\n"), Charset::Koi8R);
    EXPECT_EQ(CharsetOfLabel("Windows-31J"), Charset::ShiftJis);
    EXPECT_EQ(CharsetOfLabel("x-gbk"), Charset::Gbk);
    // Some labels name a superset of the encoding they spell: ISO-8859-9 is read as Windows-1254,
    // much as the table above reads ISO-8859-1 as Windows-1252.
    EXPECT_EQ(CharsetOfLabel("iso-8859-9"), Charset::Windows1254);
    // The whole label has to match. "koi8-r2" begins with a known label and is still unknown,
    // while "koi8" and "koi" below are found because they are labels in their own right, not as
    // prefixes; "ko" is not one.
    EXPECT_EQ(CharsetOfLabel("koi8-r2"), std::nullopt);
    EXPECT_EQ(CharsetOfLabel("koi8"), Charset::Koi8R);
    EXPECT_EQ(CharsetOfLabel("koi"), Charset::Koi8R);
    EXPECT_EQ(CharsetOfLabel("ko"), std::nullopt);
    EXPECT_EQ(CharsetOfLabel(""), std::nullopt);
    // A label of 100 characters must simply be unknown, whatever its length.
    EXPECT_EQ(CharsetOfLabel(std::string(100, 'a')), std::nullopt);
}

TEST(BodyDecodingTest, Utf8Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The last three rows place a non-ASCII byte around a multiple of eight. C3 A9 starts at
    // offset 8, straight after one full step. In the next row 15 ASCII bytes put the lead byte C3
    // at offset 15, the last of the second step, with nothing after it. In the final row a lone
    // continuation byte follows 16 ASCII bytes. The first row needs its s suffix to keep the NUL.
    const Case cases[] = {
        {"plain ascii\0with nul"s, true},
        {"\xE2\x82\xAC", true},      // U+20AC
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC0\x80", false},         // overlong NUL
        {"\xE0\x80\x80", false},     // overlong
        {"\xF0\x80\x80\x80", false}, // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // truncated
        {"\x80", false},             // lone continuation
        {"\xFF", false},
        // Around the eight-byte steps over ASCII.
        {"01234567\xC3\xA9", true},
        {"0123456789abcde\xC3", false},
        {"0123456789abcdef\x80", false},
    };
    // These rows have no names, so a failure is identified by its bytes, which PrintToString
    // writes with escapes for the unprintable ones.
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

} // namespace
} // namespace spindrel::fetch
