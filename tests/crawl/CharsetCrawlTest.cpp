// Pages in the charsets of the web beyond Western Europe, served on loopback and crawled: each
// is scored by a keyword in its own script (the title, counted too, holds none) and its title
// stored as written.
#include "crawl/CrawlEngine.h"
#include "fetch/Fetcher.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/SearchFile.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace spindrel::test {
namespace {

// Crawls one page per charset over loopback and checks that its text survives decoding. Each table
// row becomes one run of the parameterised test, which builds the HTML as Unicode, encodes it to
// the row's charset, serves the bytes and crawls them from a fresh search file. The results are
// then read back from that file, not from the run's callbacks, so the front end here ignores its
// notifications and never asks for a cancel.
class QuietFrontEnd : public crawl::RunFrontEnd {
public:
    void runStarting() override {}
    void pageVisited(std::int32_t, const crawl::VisitOutcome&) override {}
    bool cancelRequested() override { return false; }
    void runEnding() override {}
};

enum class Declared { InHeader, InMeta };

struct CharsetPage {
    // Becomes part of the GoogleTest case name through PrintTo, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    const char* label;   // as the page declares it
    const char* encoder; // the name Qt writes the page's bytes under
    Declared declared;
    QString keyword;
    QString title;
    // GoogleTest names the case instead of dumping its text.
    friend void PrintTo(const CharsetPage& c, std::ostream* out) { *out << c.name; }
};

// The rows alternate between header and meta declarations, so both routes are covered across the
// scripts. A keyword must not occur in its row's title, or the count would exceed 3: "Кошки" is
// close to "кошка" but differs in its last letter.
const CharsetPage charsetPages[] = {
    {"Windows1251", "windows-1251", "windows-1251", Declared::InHeader, QStringLiteral("кошка"),
     QStringLiteral("Кошки и собаки")},
    {"Koi8R", "koi8-r", "KOI8-R", Declared::InMeta, QStringLiteral("кошка"),
     QStringLiteral("Русский кот")},
    {"Iso8859_2", "iso-8859-2", "ISO-8859-2", Declared::InHeader, QStringLiteral("żółw"),
     QStringLiteral("Jeż i ślimak")},
    {"Iso8859_7", "iso-8859-7", "ISO-8859-7", Declared::InMeta, QStringLiteral("γάτα"),
     QStringLiteral("Ο σκύλος μου")},
    {"ShiftJis", "shift_jis", "Shift_JIS", Declared::InHeader, QStringLiteral("ねこ"),
     QStringLiteral("日本の猫")},
    {"EucJp", "euc-jp", "EUC-JP", Declared::InMeta, QStringLiteral("ねこ"),
     QStringLiteral("猫の本")},
    {"Gb2312", "gb2312", "GBK", Declared::InHeader, QStringLiteral("猫咪"),
     QStringLiteral("中文网页")},
    // A character beyond the Basic Multilingual Plane, in GB18030's four-byte form.
    {"Gb18030", "gb18030", "GB18030", Declared::InMeta, QStringLiteral("猫咪"),
     QStringLiteral("中文 \U00020000")},
    {"Big5", "big5", "Big5", Declared::InHeader, QStringLiteral("貓咪"),
     QStringLiteral("繁體中文")},
    {"EucKr", "euc-kr", "EUC-KR", Declared::InMeta, QStringLiteral("고양이"),
     QStringLiteral("한국어 페이지")},
};

class CharsetCrawl : public ::testing::TestWithParam<CharsetPage> {
protected:
    ProgramFolder folder;
    LoopbackServer site;
    fetch::Fetcher fetcher;
    // Initialised from folder, so it must stay declared after it.
    QString file = folder.file(QStringLiteral("charsets.mdb"));
};

TEST_P(CharsetCrawl, ScoresTheKeywordAndStoresTheTitle) {
    const CharsetPage& page = GetParam();
    const QString label = QString::fromLatin1(page.label);
    const QString meta = page.declared == Declared::InMeta
                             ? QStringLiteral("<meta charset=\"%1\">").arg(label)
                             : QString();
    // The keyword's placeholder stands three times in the body, which gives the 3 expected below.
    // The three-argument arg() fills all places in one pass, so a percent sign in a value would
    // not be substituted again.
    const QString text = QStringLiteral("<html><head>%1<title>%2</title></head><body><p>%3, "
                                        "%3.</p><p>%3</p></body></html>")
                             .arg(meta, page.title, page.keyword);
    QStringEncoder encoder(page.encoder);
    ASSERT_TRUE(encoder.isValid());
    // The encoder's call operator returns a lazy object; converting it to QByteArray does the
    // encoding, so hasError() means something only after this line.
    const QByteArray bytes = encoder(text);
    ASSERT_FALSE(encoder.hasError());
    // For a meta row the header names no charset, which leaves the tag as the page's only
    // declaration.
    const std::string contentType = page.declared == Declared::InHeader
                                        ? std::string("text/html; charset=") + page.label
                                        : std::string("text/html");
    site.respond("/page.html", 200, contentType, bytes.toStdString());
    const QString url = site.qurl("/page.html");
    makeSearchFile(file, {{url, true}}, {{page.keyword, 5}});

    QuietFrontEnd frontEnd;
    const crawl::RunResult result = crawl::RunCrawl(file, frontEnd, fetcher, folder.toolkit());
    ASSERT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();

    const std::vector<LinkRow> links = readLinks(file);
    // The page has no links, so the file still holds just the row it started with.
    ASSERT_EQ(links.size(), 1u);
    // Three occurrences at importance 5 count unchanged.
    EXPECT_EQ(links[0].relevance, 3);
    const std::vector<VisitRow> visits = readVisits(file);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].title, page.title);
    // For the Windows1251 row this is "кошка=3".
    EXPECT_EQ(visits[0].counts, page.keyword + QStringLiteral("=3"));
}

INSTANTIATE_TEST_SUITE_P(Pages, CharsetCrawl, ::testing::ValuesIn(charsetPages),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace spindrel::test
