// Tag stripping and keyword counting: the rules' own examples, letter case beyond ASCII, and
// agreement with a plain copying rendering of the rules on generated texts.
#include "text/TagStripping.h"
#include "text/KeywordCounter.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace spindrel::text {
namespace {

// The rules as written, copying the remaining text at every step: an oracle for small texts.
QString CopyingStrip(QString s) {
    QString r;
    qsizetype p = s.indexOf(u'<');
    if (p < 0)
        return s;
    for (;;) {
        r += s.left(p);
        const qsizetype q = s.indexOf(u'>');
        if (q < 0)
            return r;
        s = s.mid(q + 1);
        p = s.indexOf(u'<');
        if (p < 0)
            return r + s;
    }
}

// Counting as written: find, then keep only the text after the occurrence. The empty keyword
// is found in any text but the empty one.
std::int32_t CopyingCount(QString s, const QString& keyword) {
    auto find = [&] { return s.isEmpty() ? -1 : s.indexOf(keyword, 0, Qt::CaseInsensitive); };
    qsizetype p = find();
    std::int32_t count = 0;
    while (p >= 0) {
        ++count;
        s = s.mid(p + keyword.size());
        p = find();
        if (count == 10)
            break;
    }
    return count;
}

struct StripCase {
    const char16_t* text;
    const char16_t* stripped;
};

const StripCase StripCases[] = {
    {u"words without any tag", u"words without any tag"},
    {u"a > b", u"a > b"},
    {u"<p>one<br>two</p>", u"onetwo"},
    {u"<p>ca<b>t</b></p>", u"cat"},
    {u"<b>hello</b> world", u"hello world"},
    {u"<b>bold", u"bold"},
    {u"a<b>c", u"ac"},
    {u"text <unclosed", u"text "},
    {u"x>y<b>z", u"x>yyz"},
    {u"", u""},
    {u"<p><b></b></p>", u""},
    {u"<p>cat</p> and after", u"cat and after"},
    {u"a>b>c<i>d", u"a>b>cb>ccd"},
    {u"<a<b>c", u"c"},
    {u"x>y<b", u"x>yy"},
};

TEST(StripTags, ExamplesOfTheRules) {
    for (const StripCase& c : StripCases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(StripTags(text), QString::fromUtf16(c.stripped)) << text.toStdString();
        EXPECT_EQ(StripTags(text), CopyingStrip(text)) << text.toStdString();
    }
}

struct CountCase {
    QString page;
    QString keyword;
    std::int32_t count;
};

std::vector<CountCase> CountCases() {
    return {
        {"abab", "ab", 2},
        {"aaaaa", "aa", 2},
        {"Cat CAT cAt", "cat", 3},
        {"concatenate", "cat", 1},
        {"<p>ca<b>t</b></p>", "cat", 1},
        {"<html><body>I love my cat</body></html>", "CAT", 1},
        {"<b>x</b>cat", "cat", 1},
        {"x>cat<b>", "cat", 2},
        {QString("ab").repeated(30), "AB", 10},
        {"<p>cat</p>", "cat", 1},
        {QString("cat ").repeated(11), "cat", 10},
        {"some text", "", 10},
        {"<b></b>", "", 0},
        {"", "", 0},
        {"", "cat", 0},
        {"<p><i></i></p>", "cat", 0},
        {"a > b > cat", "> cat", 1},
        {"<b>x</b> the cat at the end", "cat", 1},
        {"dog", "doggy", 0},
        // Beyond ASCII, Unicode case folding decides, one UTF-16 unit at a time.
        {QString::fromUtf16(u"ÉCOLE école Ecole"), QString::fromUtf16(u"école"), 2},
        {QString::fromUtf16(u"\u212Aelvin KELVIN"), "kelvin", 2},
        {QString::fromUtf16(u"\u017Ftra\u00DFe STRASSE"), QString::fromUtf16(u"stra\u00DFe"), 1},
        {QString::fromUtf16(u"ΣΊΣΥΦΟΣ σίσυφος"), QString::fromUtf16(u"σίσυφος"), 2},
        {QString::fromUtf16(u"\U00010400 \U00010428"), QString::fromUtf16(u"\U00010428"), 2},
    };
}

TEST(SearchForKW, ExamplesOfTheRules) {
    for (const CountCase& c : CountCases()) {
        EXPECT_EQ(SearchForKW(c.page, c.keyword), c.count)
            << c.page.toStdString() << " / " << c.keyword.toStdString();
        EXPECT_EQ(SearchForKW(c.page, c.keyword), CopyingCount(CopyingStrip(c.page), c.keyword))
            << c.page.toStdString() << " / " << c.keyword.toStdString();
    }
}

TEST(SearchForKW, LeavesItsArgumentsAlone) {
    const QString page = "<b>Cat</b>";
    const QString keyword = "CAT";
    EXPECT_EQ(SearchForKW(page, keyword), 1);
    EXPECT_EQ(page, "<b>Cat</b>");
    EXPECT_EQ(keyword, "CAT");
}

TEST(CountKeywords, AgreesWithSearchForKWOverEveryPageAndKeyword) {
    std::vector<QString> pages;
    std::vector<QString> keywords;
    for (const CountCase& c : CountCases()) {
        pages.push_back(c.page);
        keywords.push_back(c.keyword);
    }
    for (const StripCase& c : StripCases)
        pages.push_back(QString::fromUtf16(c.text));
    for (const QString& page : pages) {
        const std::vector<std::int32_t> counts = CountKeywords(page, keywords);
        ASSERT_EQ(counts.size(), keywords.size());
        for (std::size_t i = 0; i < keywords.size(); ++i)
            EXPECT_EQ(counts[i], SearchForKW(page, keywords[i]))
                << page.toStdString() << " / " << keywords[i].toStdString();
    }
    EXPECT_TRUE(CountKeywords("page", {}).empty());
}

// Texts drawn from characters that fold in unusual ways (Kelvin sign, long s, final sigma,
// a letter outside the basic plane, lone surrogates, NUL), characters whose low byte is that
// of a markup sign (U+013C, U+FF1E), and the markup signs.
QString RandomText(std::mt19937& random, int maxLength, bool markup) {
    static const char16_t plain[] = {
        u'a', u'A', u'k', u'K', u'\u212A', u's',      u'S',      u'\u017F', u'é',     u'É',
        u'σ', u'ς', u'Σ', u' ', u'\0',     u'\xD800', u'\xDC00', u'\u013C', u'\uFF1E'};
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, int(std::size(plain)) + (markup ? 3 : 1));
    QString text;
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
        const int p = pick(random);
        if (p < int(std::size(plain)))
            text += QChar(plain[p]);
        else if (p == int(std::size(plain)))
            text += QString::fromUtf16(u"\U00010400");
        else if (p == int(std::size(plain)) + 1)
            text += QString::fromUtf16(u"\U00010428");
        else
            text += QChar(p % 2 ? u'<' : u'>');
    }
    return text;
}

// A piece of text, of a length drawn from lengths that matter to counting (one unit, a few,
// and around the longest keyword counted together with the others), in a random letter case.
QString RandomPiece(std::mt19937& random, const QString& text) {
    static const int lengths[] = {1, 2, 3, 5, 8, 17, 63, 64, 65, 90};
    const int length = lengths[std::uniform_int_distribution<int>(0, 9)(random)];
    if (text.size() < length)
        return text;
    const qsizetype at = std::uniform_int_distribution<qsizetype>(0, text.size() - length)(random);
    QString piece = text.mid(at, length);
    switch (random() % 3) {
    case 0:
        return piece.toUpper();
    case 1:
        return piece.toLower();
    default:
        return piece;
    }
}

TEST(TextRules, AgreeWithTheCopyingRulesOnGeneratedTexts) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        // Every fourth text is long enough to cross the blocks that stripping reads at once,
        // and some are long enough to cross those that counting reads at once.
        const int maxLength = round % 50 == 0 ? 12000 : round % 4 == 0 ? 600 : 40;
        const QString page = RandomText(random, maxLength, true);
        const QString stripped = StripTags(page);
        ASSERT_EQ(stripped, CopyingStrip(page)) << round;
        // Ten keywords per page, as many as a search usually has: short random ones, and
        // pieces of the text itself, so that many occur, some more often than the cap.
        std::vector<QString> keywords;
        for (int i = 0; i < 5; ++i)
            keywords.push_back(RandomText(random, 3, false));
        for (int i = 0; i < 5; ++i)
            keywords.push_back(RandomPiece(random, stripped));
        const std::vector<std::int32_t> counts = CountKeywords(page, keywords);
        ASSERT_EQ(counts.size(), keywords.size());
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            ASSERT_EQ(counts[i], CopyingCount(stripped, keywords[i])) << round << " " << i;
            ASSERT_EQ(SearchForKW(page, keywords[i]), counts[i]) << round << " " << i;
        }
    }
}

// An occurrence is found wherever it stands in a long text, across every boundary of the
// stretches read at once, for short keywords and for the longest counted together and beyond.
TEST(CountKeywords, FindsAnOccurrenceAtEveryPlaceAroundLongStretches) {
    const std::vector<QString> keywords{"q",
                                        "Qz",
                                        "qUIXOTE",
                                        QString("q").repeated(64) + "Z",
                                        QString("Qz").repeated(32),
                                        QString("qz").repeated(33)};
    for (const QString& keyword : keywords) {
        for (qsizetype at = 4096 - 80; at <= 4096 + 40; ++at) {
            QString page = QString(9000, u'x');
            page.replace(at, keyword.size(), keyword.toLower());
            page = "<p>" + page + "</p>" + keyword.left(keyword.size() - 1);
            const std::vector<std::int32_t> counts = CountKeywords(page, {keyword, "xx"});
            ASSERT_EQ(counts[0], CopyingCount(CopyingStrip(page), keyword))
                << keyword.toStdString() << " at " << at;
            ASSERT_EQ(counts[1], 10);
        }
    }
}

TEST(KeywordCounter, FindsOccurrencesAcrossALongTextWithFewCandidates) {
    // Long stretches without the first letter, occurrences near the end and a near miss at
    // the very end, in mixed case.
    const QString text = QString("xyz ").repeated(5000) + "Needle" + QString("q").repeated(7000) +
                         "nEEDLE" + "needl";
    EXPECT_EQ(KeywordCounter("needle").count(text, 10), 2);
    EXPECT_EQ(KeywordCounter("needle").count(text, 1), 1);
    EXPECT_EQ(KeywordCounter("needles").count(text, 10), 0);
}

// An ordinary page whose inline script holds many comparisons: every repeat the rules make
// is kept, so its score is exact.
TEST(StripTags, KeepsEveryRepeatOfAnOrdinaryScriptedPage) {
    QString page = "<html><head><script>";
    for (int i = 0; i < 300; ++i)
        page += QString("if (a%1 > b) { total += a%1 * 2; } ").arg(i);
    page += "</script></head><body><p>The cat sat.</p>";
    for (int i = 0; i < 200; ++i)
        page += QString("<p>Paragraph %1 says x > y and then more words.</p>").arg(i);
    page += "</body></html>";
    const QString stripped = StripTags(page);
    EXPECT_EQ(stripped, CopyingStrip(page));
    EXPECT_GT(stripped.size(), page.size());
    EXPECT_LE(stripped.size(), StrippedTextLimit(page.size()));
}

// A page made to explode keeps the text after the exploding stretch: it still counts.
TEST(StripTags, BoundedTextKeepsTheTextAfterAHostileStretch) {
    const QString page = QString(200000, u'>') + "<b>cat</b> and a dog";
    const QString stripped = StripTags(page);
    EXPECT_LE(stripped.size(), StrippedTextLimit(page.size()));
    EXPECT_TRUE(stripped.startsWith(QString(200000, u'>')));
    EXPECT_TRUE(stripped.endsWith(">cat and a dog"));
    EXPECT_EQ(SearchForKW(page, "dog"), 1);
    EXPECT_EQ(SearchForKW(page, "cat"), 1);
    EXPECT_EQ(SearchForKW(page, ">>>"), 10);
}

} // namespace
} // namespace spindrel::text
