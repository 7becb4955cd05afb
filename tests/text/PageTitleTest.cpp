// The title of a page as its visit records it.
#include "text/PageTitle.h"

#include <gtest/gtest.h>

#include <ostream>

namespace spindrel::test {
namespace {

// Runs PageTitle over a table of small pages, each row becoming a test of its own, and separately
// checks the cut of an overlong title. The rows cover finding the element, folding its blanks and
// decoding its references.
struct TitleCase {
    const char* name;
    QString page;
    QString title;
    // GoogleTest finds this by argument-dependent lookup, so a failure prints the row's name and
    // not the bytes of the struct.
    friend void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }
};

class PageTitleCases : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PageTitleCases, IsTheFirstTitleDecodedWithItsBlanksFolded) {
    EXPECT_EQ(text::PageTitle(GetParam().page), GetParam().title);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTitleCases,
    ::testing::Values(
        TitleCase{"Plain", "<html><title>Looms</title></html>", "Looms"},
        TitleCase{"AnyLetterCaseAndAttributes", "<TITLE lang=\"en\">Looms</Title>", "Looms"},
        TitleCase{"OnlyTheFirst", "<title>one</title><title>two</title>", "one"},
        TitleCase{"BlanksFolded", "<title>\n\t a  \r\n b\u00a0 </title>", "a b"},
        TitleCase{"NamedReferences", "<title>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;</title>",
                  "<a> & \"b\" 'c'"},
        TitleCase{"NumberReferences", "<title>&#169; &#x263a; &#X263A;</title>",
                  QStringLiteral("\u00a9 \u263a \u263a")},
        TitleCase{"UnknownReferenceStays", "<title>a &bogus; &amp b &#;</title>",
                  "a &bogus; &amp b &#;"},
        TitleCase{"NoCharacterBecomesReplacement", "<title>&#0;&#xD800;&#x110000;</title>",
                  QStringLiteral("\ufffd\ufffd\ufffd")},
        TitleCase{"AnotherElementIsNoTitle", "<titles>no</titles><title>yes</title>", "yes"},
        TitleCase{"NoTitle", "<html><body>text</body></html>", ""},
        TitleCase{"UnclosedRunsToTheEnd", "<title>open ended", "open ended"},
        TitleCase{"UnfinishedTag", "<title", ""}, TitleCase{"EmptyPage", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageTitle, AnUnclosedTitleIsCutToAKilobyte) {
    // The letters hold no blanks to fold and no references to decode, so the length of 1024 comes
    // from the cut alone.
    const QString page = QStringLiteral("<title>") + QString(100000, u'x');
    EXPECT_EQ(text::PageTitle(page).size(), 1024);
}

} // namespace
} // namespace spindrel::test
