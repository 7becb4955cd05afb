// The URL splitter: where it puts each part of a URL, the same for a URL as the crawl names it
// and as it is sent, and its agreement with QUrl on what the program reads of a URL.
#include "text/UrlParts.h"

#include "tests/support/QtPrinting.h"
#include "tests/support/UrlAgreement.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace spindrel::text {
namespace {

// A part that is absent is nullptr; one present but empty is "".
struct SplitCase {
    const char* name;
    const char* url;
    const char* scheme;
    const char* authority;
    const char* userInfo;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
    const char* fragment;
};

void PrintTo(const SplitCase& split, std::ostream* out) {
    *out << split.url;
}

const SplitCase SplitCases[] = {
    {"Plain", "http://a.org/x/y.html", "http", "a.org", nullptr, "a.org", nullptr, "/x/y.html",
     nullptr, nullptr},
    {"LetterCaseAsWritten", "HTTP://A.Org:81/X", "HTTP", "A.Org:81", nullptr, "A.Org", "81", "/X",
     nullptr, nullptr},
    {"EmptyPath", "https://a.org", "https", "a.org", nullptr, "a.org", nullptr, "", nullptr,
     nullptr},
    {"EmptyPort", "http://a.org:/", "http", "a.org:", nullptr, "a.org", "", "/", nullptr, nullptr},
    {"UserInfoBeforeTheLastAt", "http://u:p@q@a.org:8/", "http", "u:p@q@a.org:8", "u:p@q", "a.org",
     "8", "/", nullptr, nullptr},
    {"Ipv6WithPort", "http://[::1]:8080/x", "http", "[::1]:8080", nullptr, "[::1]", "8080", "/x",
     nullptr, nullptr},
    {"Ipv6WithoutPort", "http://[fe80::1]/", "http", "[fe80::1]", nullptr, "[fe80::1]", nullptr,
     "/", nullptr, nullptr},
    {"QueryWithoutPath", "http://a.org?x/y", "http", "a.org", nullptr, "a.org", nullptr, "", "x/y",
     nullptr},
    {"FragmentWithoutPath", "http://a.org#top", "http", "a.org", nullptr, "a.org", nullptr, "",
     nullptr, "top"},
    {"FragmentHoldsQuestionMarks", "http://a.org/p#a?b#c", "http", "a.org", nullptr, "a.org",
     nullptr, "/p", nullptr, "a?b#c"},
    {"EmptyQueryAndFragment", "http://a.org/p?#", "http", "a.org", nullptr, "a.org", nullptr, "/p",
     "", ""},
    {"EscapesAsWritten", "http://a%2Eorg/%7e?%41#%42", "http", "a%2Eorg", nullptr, "a%2Eorg",
     nullptr, "/%7e", "%41", "%42"},
    {"EmptyAuthority", "http:///x", "http", "", nullptr, "", nullptr, "/x", nullptr, nullptr},
    {"NoAuthority", "mailto:a@b.org", "mailto", nullptr, nullptr, "", nullptr, "a@b.org", nullptr,
     nullptr},
    {"NoScheme", "//a.org/x", "", "a.org", nullptr, "a.org", nullptr, "/x", nullptr, nullptr},
    {"NotASchemeBeforeTheColon", "a b://h/x", "", nullptr, nullptr, "", nullptr, "a b://h/x",
     nullptr, nullptr},
    {"Empty", "", "", nullptr, nullptr, "", nullptr, "", nullptr, nullptr},
};

class SplitUrlTest : public ::testing::TestWithParam<SplitCase> {};

template <typename Parts> void ExpectSplit(const Parts& parts, const SplitCase& expected) {
    using View = typename Parts::View;
    const auto is = [](View part, bool present, const char* wanted) {
        if (wanted == nullptr)
            return !present && part.empty();
        const std::string text(wanted);
        return present && part.size() == text.size() &&
               std::equal(text.begin(), text.end(), part.begin());
    };
    EXPECT_TRUE(is(parts.scheme, true, expected.scheme));
    EXPECT_TRUE(is(parts.authority, parts.hasAuthority, expected.authority));
    EXPECT_TRUE(is(parts.userInfo, parts.hasUserInfo, expected.userInfo));
    EXPECT_TRUE(is(parts.host, true, expected.host));
    EXPECT_TRUE(is(parts.port, parts.hasPort, expected.port));
    EXPECT_TRUE(is(parts.path, true, expected.path));
    EXPECT_TRUE(is(parts.query, parts.hasQuery, expected.query));
    EXPECT_TRUE(is(parts.fragment, parts.hasFragment, expected.fragment));
    // The origin and the path with its query lie side by side in the URL.
    const std::string url(expected.url);
    const std::string origin = url.substr(0, parts.origin().size());
    EXPECT_TRUE(is(parts.origin(), true, origin.c_str()));
    EXPECT_EQ(parts.pathAndQuery().data(), parts.origin().data() + parts.origin().size());
}

TEST_P(SplitUrlTest, PutsEachPartWhereTheUrlSyntaxPutsIt) {
    const SplitCase& split = GetParam();
    const QString url = QString::fromUtf8(split.url);
    ExpectSplit(SplitUrl(url), split);
    ExpectSplit(SplitUrl(std::string_view(split.url)), split);
}

INSTANTIATE_TEST_SUITE_P(Urls, SplitUrlTest, ::testing::ValuesIn(SplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitReference, ReadsAColonAsPartOfThePath) {
    const UrlParts parts = SplitReference(u"a:b/c?q");
    EXPECT_TRUE(parts.scheme.empty());
    EXPECT_EQ(parts.path, u"a:b/c");
    EXPECT_EQ(parts.query, u"q");
    EXPECT_TRUE(SplitReference(u"//h/x").hasAuthority);
}

struct AgreementCase {
    const char* name;
    const char* url;
};

void PrintTo(const AgreementCase& agreement, std::ostream* out) {
    *out << agreement.url;
}

const AgreementCase AgreementCases[] = {
    {"Plain", "http://example.org/a/b.html"},
    {"UpperCaseSchemeAndHost", "HTTP://Example.ORG/A"},
    {"Https", "https://www.example.co.uk/"},
    {"Address", "http://127.0.0.1:8080/dir/"},
    {"AddressAsOneNumber", "http://2130706433/"},
    {"AddressInHex", "http://0x7f.1/"},
    {"AddressOfThreeParts", "http://1.2.3/"},
    {"AddressWithLeadingZero", "http://01.2.3.4/"},
    {"ByteOutOfRange", "http://256.1.1.1/"},
    {"FiveNumbers", "http://1.2.3.4.5/"},
    {"NumberFirstLabel", "http://123.example/"},
    {"NumberLastLabel", "http://a.123/"},
    {"LetterAfterDigit", "http://1a/"},
    {"Ipv6", "http://[::1]:8080/x"},
    {"Ipv6Shortened", "http://[::0001]/"},
    {"Ipv6UpperCase", "http://[FE80::A]/"},
    {"Ipv6Unclosed", "http://[::1/x"},
    {"Idn", "http://bücher.example/"},
    {"IdnUpperCase", "http://BÜCHER.example/"},
    {"IdnAsAscii", "http://xn--bcher-kva.example/"},
    {"AceLikeLabel", "http://ab--cd.example/"},
    {"DefaultPort", "http://h.example:80/"},
    {"PortLeadingZeros", "http://h.example:0080/"},
    {"HighestPort", "http://h.example:65535/"},
    {"PortOutOfRange", "http://h.example:65536/"},
    {"LongPort", "http://h.example:000000080/"},
    {"EmptyPort", "http://h.example:/"},
    {"PortNotANumber", "http://h.example:8a/"},
    {"TwoPorts", "http://h.example:1:2/"},
    {"UserInfo", "http://user:secret@h.example/"},
    {"TwoAts", "http://u@v@h.example/"},
    {"EmptyPath", "http://h.example"},
    {"QueryWithoutPath", "http://h.example?x/y"},
    {"FragmentWithoutPath", "http://h.example#top"},
    {"QueryAndFragment", "http://h.example/p?a=1&b=2#f"},
    {"EscapedHost", "http://%41.example/"},
    {"EscapedDot", "http://a%2eexample/"},
    {"EscapesInPath", "http://h.example/%7e%41%zz"},
    {"SpaceInPath", "http://h.example/a b"},
    {"SpaceInHost", "http://h example/"},
    {"BackslashInHost", "http://h\\x/"},
    {"Underscore", "http://a_b.example/"},
    {"EmptyLabel", "http://a..example/"},
    {"LeadingDot", "http://.example/"},
    {"TrailingDot", "http://example./"},
    {"LeadingHyphen", "http://-a.example/"},
    {"TrailingHyphen", "http://a-.example/"},
    {"LongestLabel",
     "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/"},
    {"LabelTooLong",
     "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/"},
    {"EmptyHost", "http:///x"},
    {"NoScheme", "//h.example/x"},
    {"NotAScheme", "ht tp://h.example/"},
    {"NoAuthority", "mailto:a@b.example"},
    {"Empty", ""},
};

class AgreementTest : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(AgreementTest, AgreesWithQUrl) {
    EXPECT_EQ(test::UrlPartsDisagreement(QString::fromUtf8(GetParam().url)), QString());
}

INSTANTIATE_TEST_SUITE_P(Urls, AgreementTest, ::testing::ValuesIn(AgreementCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebHostOf, ViewsTheUrlItselfWhenItsHostIsWrittenAsNamed) {
    const QString url = QStringLiteral("http://www.example.org:8080/a.html");
    QString held;
    const QStringView host = WebHostOf(url, held);
    EXPECT_EQ(host.toString(), QStringLiteral("www.example.org"));
    EXPECT_EQ(host.data(), url.constData() + 7);
    EXPECT_EQ(WebHostOf(u"http://WWW.Example.org/", held).toString(),
              QStringLiteral("www.example.org"));
}

TEST(WebHostReader, NamesEachHostAsWebHostOfDoesWhateverWasReadBefore) {
    // Origins that begin alike, one host in two letter cases, origins that are not read from
    // their text, and more origins than the reader keeps, each read again after the others.
    const char* const urls[] = {
        "http://a.example/x",      "http://a.example.evil/x", "http://a.example:8080/x",
        "http://a.example",        "http://A.example/y",      "http://a.example?q",
        "http://u@a.example/",     "http://[::1]/x",          "http://b%2Eexample/",
        "http://b.example/",       "http://c.example/",       "http://d.example/",
        "http://a.example:8080/z", "http://a.example.evil/",  "http://a.example#f",
        "http://127.0.0.1:8080/x", "http://127.0.0.1:80/x",   "http://127.0.0.1/x",
        "http://127.0.0.1:8080/y", "mailto:a.example",        "http://a.example/",
    };
    WebHostReader reader;
    for (const char* text : urls) {
        const QString url = QString::fromUtf8(text);
        QString held;
        EXPECT_EQ(reader.hostOf(url).toString(), WebHostOf(url, held).toString()) << text;
    }
}

} // namespace
} // namespace spindrel::text
