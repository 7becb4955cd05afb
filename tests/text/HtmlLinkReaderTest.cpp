// The html link reader: links read as a browser reads them, behind <base href>, with their
// anchor text; entries made exactly as the literal reader makes them; and pages of any size and
// shape read whole.
#include "text/HtmlLinkReader.h"
#include "tests/support/CountingPump.h"
#include "text/LinkExtraction.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace spindrel::text {
namespace {

using test::CountingPump;

constexpr const char* Base = "http://host/dir/";

struct HtmlCase {
    const char* what;
    const char* page;
    const char* links;   // the entries, joined by "|"
    const char* anchors; // their anchor texts, joined by "|"
};

// One empty text joins to the same string as no texts at all, which is why ExpectListed also
// compares the sizes.
QString Joined(const std::vector<QString>& texts) {
    return QStringList(texts.begin(), texts.end()).join(u'|');
}

// Each page gives its entries and their anchor texts, an anchor text for every entry.
template <std::size_t N> void ExpectListed(const HtmlCase (&cases)[N]) {
    for (const HtmlCase& c : cases) {
        CountingPump pump;
        const LinkList listed = ListHtmlLinks(QString::fromUtf8(c.page), Base, pump);
        EXPECT_EQ(listed.joined, QString::fromUtf8(c.links)) << c.what;
        EXPECT_EQ(Joined(listed.anchors), QString::fromUtf8(c.anchors)) << c.what;
        // Tells an area link, with its one empty anchor text, from a link whose anchor is missing.
        // ASSERT leaves this helper, so a mismatch skips the later cases of the table.
        ASSERT_EQ(listed.anchors.size(), listed.size()) << c.what;
        QStringList entries;
        for (std::size_t i = 0; i < listed.size(); ++i)
            entries << listed[i].toString();
        // Taken one by one, the entries must be the joined list cut at its bars. That works
        // because a bar within a URL is escaped: s|t.html is listed as s%7Ct.html.
        EXPECT_EQ(entries.join(u'|'), listed.joined) << c.what;
    }
}

TEST(ListHtmlLinks, ReadsEveryLinkAsABrowserDoes) {
    const HtmlCase cases[] = {
        {"attribute before href", R"(<a class="el" href="a.html">A</a>)", "http://host/dir/a.html",
         "A"},
        {"unquoted", "<a href=b.html>B</a>", "http://host/dir/b.html", "B"},
        {"single quotes", "<a title=\"x\" href='c.html'>C</a>", "http://host/dir/c.html", "C"},
        {"capitals", "<A HREF=\"d.html\">D</A>", "http://host/dir/d.html", "D"},
        {"spaces and lines in the tag", "<a\n  href = \"e.html\"\n>E</a>", "http://host/dir/e.html",
         "E"},
        {"character references", "<a href=\"&#x66;.html\">F &amp; G&nbsp;H</a>",
         "http://host/dir/f.html", "F & G H"},
        {"reference then query cut", "<a href=\"g.html?x=1&amp;y=2#top\">G</a>",
         "http://host/dir/g.html", "G"},
        {"white space around href", "<a href=\"  h.html\n\">H</a>", "http://host/dir/h.html", "H"},
        {"first of two hrefs", "<a href=i.html href=j.html>I</a>", "http://host/dir/i.html", "I"},
        {"no href", "<a name=top>T</a><a href=k.html>K</a>", "http://host/dir/k.html", "K"},
        {"area", "<map><area shape=rect href=\"l.html\" alt=L></map>", "http://host/dir/l.html",
         ""},
        {"comment", "<!-- <a href=\"no.html\">no</a> --><a href=m.html>M</a>",
         "http://host/dir/m.html", "M"},
        {"script", "<script>document.write('<a href=\"no.html\">')</script><a href=n.html>N</a>",
         "http://host/dir/n.html", "N"},
        {"template contents", "<template><a href=no.html>no</a></template><a href=o.html>O</a>",
         "http://host/dir/o.html", "O"},
        {"anchor text folded", "<a href=p.html>  one\n\t<b>two</b>   <i>three</i>\n</a>",
         "http://host/dir/p.html", "one two three"},
        {"script in anchor text", "<a href=q.html>Q<script>var x;</script>R</a>",
         "http://host/dir/q.html", "QR"},
        {"document order", "<a href=1>one</a><div><a href=2>two</a></div><a href=3>three</a>",
         "http://host/dir/1|http://host/dir/2|http://host/dir/3", "one|two|three"},
        {"dropped schemes",
         "<a href=\"mailto:x@y\">m</a><a href=\"javascript:go()\">j</a><a "
         "href=\"ftp://f/\">f</a><a href=r.html>R</a>",
         "http://host/dir/r.html", "R"},
        {"bar escaped", "<a href=\"s|t.html\">S</a>", "http://host/dir/s%7Ct.html", "S"},
        {"dot segments", "<a href=\"../up.html\">U</a>", "http://host/up.html", "U"},
        {"absolute kept as written", "<a href=\"HTTP://Other/X.html#f\">X</a>",
         "HTTP://Other/X.html", "X"},
        {"base relative", "<base href=\"../other/\"><a href=v.html>V</a>",
         "http://host/other/v.html", "V"},
        {"base absolute", "<head><base href=\"http://else/x/y.html?q\"></head><a href=w.html>W</a>",
         "http://else/x/w.html", "W"},
        {"first base with href wins",
         "<base target=_top><base href=\"http://one/\"><base href=\"http://two/\"><a href=z>Z</a>",
         "http://one/z", "Z"},
        {"base after the link", "<a href=z>Z</a><base href=\"http://one/\">", "http://one/z", "Z"},
        {"base not fetchable", "<base href=\"javascript:x\"><a href=z>Z</a>", "http://host/dir/z",
         "Z"},
        {"no links", "<p>text only</p>", "", ""},
        {"empty page", "", "", ""},
    };
    ExpectListed(cases);
}

// What a browser's reading of the page decides around the links: references, raw text, svg
// and math, template contents, select, and where a tag or comment ends.
TEST(ListHtmlLinks, ReadsThePageAsABrowsersTokenizerDoes) {
    // A few old names work without their semicolon: &notit; is read as the sign for "not" followed
    // by "it;". In an attribute such a name stays as written when "=" or a letter or digit
    // follows, so x&copy=2.html is kept whole. &#x80; means the euro sign, as in Windows-1252,
    // while zero, the surrogate D800 and numbers above 10FFFF, even ones too big for 32 bits,
    // become U+FFFD.
    const HtmlCase cases[] = {
        {"references in text",
         "<a href=1>&copy 2024 &NotEqualTilde; &#x80;&#0;x &amp;c &notit; &ampx</a>",
         "http://host/dir/1", "\u00A9 2024 \u2242\u0338 \u20AC\uFFFDx &c \u00ACit; &x"},
        {"references in an href", "<a href=\"x&copy=2.html&amp;y&#x41;\">A</a>",
         "http://host/dir/x&copy=2.html&yA", "A"},
        {"numbers that are no characters", "<a href=x>&#xD800;&#x110000;&#99999999999;</a>",
         "http://host/dir/x", "\uFFFD\uFFFD\uFFFD"},
        {"svg link", "<svg><a href=no.html>no</a></svg><a href=s.html>S</a>",
         "http://host/dir/s.html", "S"},
        {"html within svg",
         "<svg><foreignObject><a href=fo.html>F</a></foreignObject><a href=no.html>n</a></svg>"
         "<svg><title><a href=t.html>T</a></title></svg>",
         "http://host/dir/fo.html|http://host/dir/t.html", "F|T"},
        {"html tag ends svg", "<svg><p><a href=b.html>B</a><svg><font color=red><a href=f>F</a>",
         "http://host/dir/b.html|http://host/dir/f", "B|F"},
        {"end tag ends svg", "<div><svg><g></div><a href=after.html>A</a>",
         "http://host/dir/after.html", "A"},
        {"math", "<math><mi><a href=mi.html>M</a></mi><a href=no.html>n</a></math>",
         "http://host/dir/mi.html", "M"},
        {"math holding html",
         "<math><annotation-xml encoding=\"text/html\"><a href=x>X</a></annotation-xml></math>"
         "<math><annotation-xml><a href=no>n</a></annotation-xml></math>",
         "http://host/dir/x", "X"},
        {"cdata", "<svg><![CDATA[<a href=no.html>]]></svg><![CDATA[<a href=no2>]]><a href=c>c</a>",
         "http://host/dir/c", "c"},
        {"script hiding its end tag",
         "<script><!--<script></script><a href=no.html></script>--></script><a href=e>E</a>",
         "http://host/dir/e", "E"},
        {"script end tags",
         "<SCRIPT>x</SCRIPT ><a href=1>a</a><script>a</scripty></script><a href=2>b</a>",
         "http://host/dir/1|http://host/dir/2", "a|b"},
        {"text elements",
         "<textarea><a href=no></textarea><a href=t>T</a><title><a href=no></title>",
         "http://host/dir/t", "T"},
        {"raw text in anchor text", "<a href=q>x<style>s</style><xmp>raw<b></xmp></a>",
         "http://host/dir/q", "xraw<b>"},
        {"noscript is read, noembed is not",
         "<noscript><a href=ns>N</a></noscript><noembed><a href=no></noembed>",
         "http://host/dir/ns", "N"},
        {"comments that end early",
         "<!--><a href=c>C</a><!---><a href=d>D</a><!-- x --!><a href=e>E</a>",
         "http://host/dir/c|http://host/dir/d|http://host/dir/e", "C|D|E"},
        {"link within a link", "<a href=x>one<a href=y>two</a>three",
         "http://host/dir/x|http://host/dir/y", "one|two"},
        {"self-closing link", "<a href=\"a\"/>slash<a href='b'>b</a>",
         "http://host/dir/a|http://host/dir/b", "slash|b"},
        {"table within a link", "<a href=1>a<table><tr><td>cell</td></tr></table>b</a>",
         "http://host/dir/1", "acellb"},
        {"template within a link", "<a href=o>out<template><a href=i>in</a></template>more</a>",
         "http://host/dir/o", "outmore"},
        {"base in a template", "<template><base href=\"http://t/\"></template><a href=z>z</a>",
         "http://host/dir/z", "z"},
        {"select", "<select><a href=no>S</a></select><a href=n>N</a>", "http://host/dir/n", "N"},
        {"plaintext", "<a href=1>x</a><plaintext><a href=no>", "http://host/dir/1", "x"},
        {"page ends within a tag", "<p>x<a href=x", "", ""},
    };
    // Links directly within svg or math are not HTML links, but foreignObject, an svg title, mi
    // and annotation-xml with the encoding text/html hold HTML again, and a p tag or a font tag
    // with a color ends the svg. A CDATA section exists only within svg or math; elsewhere it is a
    // comment that ends at the first ">". A second link closes the one before it, so "three" after
    // the inner end tag belongs to neither.
    ExpectListed(cases);
}

// The two readers are held to each other and not to written-out lists, so a change in how one
// makes its entries has to be made in the other as well. The pages add hrefs that are empty, only
// a query, only a fragment, or begin with two slashes.
TEST(ListHtmlLinks, GivesTheLiteralReadersListForThePagesItReads) {
    const char* pages[] = {
        R"(<a href="one.html">1</a> <a href='../two.html'>2</a> <a href="http://x/y?z">3</a>)",
        R"(<a href="sub/./a/../b.html">b</a><a href="mailto:m">m</a><a href="p|q">p</a>)",
        R"(<a href="">self</a><a href="?only">query</a><a href="#frag">fragment</a>)",
        R"(<a href="//other/path">net</a><a href="/root">root</a><a href="data:x">data</a>)",
    };
    for (const char* page : pages) {
        CountingPump literalPump;
        CountingPump htmlPump;
        const QString base = "http://host/d/page.html";
        EXPECT_EQ(ListHtmlLinks(page, MakeBaseURL(base), htmlPump).joined,
                  GetLinks(page, MakeBaseURL(base), literalPump))
            << page;
        // The event loop must get its turns equally often whichever reader is used.
        EXPECT_EQ(htmlPump.count, literalPump.count) << page;
    }
}

TEST(ListHtmlLinks, CutsTheAnchorTextAtItsLimit) {
    CountingPump pump;
    // 200 times 5 is 1000 characters, which must stay above AnchorTextLimit for the cut to show.
    // The expected text is a plain cut: a space that falls just before the limit is kept.
    const QString words = QString("word ").repeated(200);
    const LinkList listed = ListHtmlLinks("<a href=x>" + words + "</a>", Base, pump);
    ASSERT_EQ(listed.anchors.size(), 1u);
    EXPECT_EQ(listed.anchors[0], words.left(AnchorTextLimit));
}

// The second page has three tags with an href and so pumps twice. Its mailto: link makes no entry
// but still counts, while the anchor with only a name does not.
TEST(ListHtmlLinks, PumpsOnceForEachLinkAfterTheFirst) {
    const struct {
        const char* page;
        int pumps;
    } cases[] = {
        {"<a href=1>1</a>", 0},
        {"<a href=1>1</a><area href=2><a name=x>no</a><a href=mailto:x>m</a>", 2},
        {"<p>none</p>", 0},
    };
    for (const auto& c : cases) {
        CountingPump pump;
        ListHtmlLinks(c.page, Base, pump);
        EXPECT_EQ(pump.count, c.pumps) << c.page;
    }
}

TEST(ListHtmlLinks, StopsAtTheListsBound) {
    // Each link from a long base makes an entry far longer than its anchor.
    const QString base = "http://host/" + QString(30000, u'd') + "/";
    // The page has 400 times 15 = 6000 characters, but each entry takes 12 + 30000 + 2 = 30014, so
    // the full list would pass twelve million.
    const QString page = QString("<a href=x>x</a>").repeated(400);
    CountingPump htmlPump;
    CountingPump literalPump;
    const LinkList listed = ListHtmlLinks(page, base, htmlPump);
    EXPECT_LE(listed.joined.size(), LinkListLimit(page.size()));
    EXPECT_GT(listed.size(), 0u);
    // Fewer than 400 entries show that the bound was really reached; without this the size check
    // could pass on a list that was never cut.
    EXPECT_LT(listed.size(), 400u);
    // What was kept must be the start of the literal reader's list, in the same order. That list
    // may run on further, since its quoted page is longer and only the common length is compared.
    EXPECT_EQ(listed.joined,
              GetLinks(QString("<a href=\"x\">x</a>").repeated(400), base, literalPump)
                  .left(listed.joined.size()));
}

// Pages shaped to make a parser slow, or that were once read by the literal rule: every link is
// read, with its anchor text, whatever the page's size and shape.
TEST(ListHtmlLinks, ReadsEveryLinkOfAPageWhateverItsShape) {
    const auto repeated = [](const QString& unit, int times) { return unit.repeated(times); };
    const QString link = "<a href=\"x\">x</a>";
    // One tag with the names a0 to a59999: a parser that looks for duplicates by scanning all
    // earlier names would make about 1.8 billion comparisons.
    QString attributes = "<p";
    for (int i = 0; i < 60000; ++i)
        attributes += " a" + QString::number(i) + "=1";
    attributes += ">";
    // Each page holds 15000 links. The div elements are never closed, so they nest 15000 deep,
    // which a recursive walk might not survive; the end tags in comments and scripts would fool a
    // reader that merely counts them. The b, i and u tags leave 45000 formatting elements
    // unclosed. The last page has 15000 times 117 = 1,755,000 characters, past the 1,048,576 of a
    // mebibyte.
    const struct {
        const char* what;
        QString page;
    } cases[] = {
        {"nested", repeated("<div>" + link, 15000)},
        {"end tags hidden in comments", repeated("<div>" + link + "<!--</div>-->", 15000)},
        {"end tags hidden in scripts", repeated("<div>" + link + "<script></div></script>", 15000)},
        {"unclosed formatting", repeated("<b><i><u>" + link, 15000)},
        {"distinct attributes before the links", attributes + repeated(link, 15000)},
        {"above a mebibyte", repeated(link + QString(100, u' '), 15000)},
    };
    // No time is measured, so a parser that turns slow shows only in how long the test runs.
    for (const auto& c : cases) {
        CountingPump pump;
        const LinkList listed = ListHtmlLinks(c.page, Base, pump);
        ASSERT_EQ(listed.size(), 15000u) << c.what;
        // Guards back() below, which is undefined on an empty vector.
        ASSERT_EQ(listed.anchors.size(), 15000u) << c.what;
        // The last anchor is the one behind all the nesting; a bare "x" shows that its text still
        // ends at its own end tag.
        EXPECT_EQ(listed.anchors.back(), "x") << c.what;
    }
}

} // namespace
} // namespace spindrel::text
