// The html link reader: links read as a browser reads them, behind <base href>, with their
// anchor text; entries made exactly as the literal reader makes them; and pages that would make
// the parser slow read by the literal reader instead.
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

// A bar can join the entries without doubt because a bar inside an address is escaped as %7C,
// which the case "bar escaped" pins.
struct HtmlCase {
    const char* what;
    const char* page;
    const char* links;   // the entries, joined by "|"
    const char* anchors; // their anchor texts, joined by "|"
};

QString Joined(const std::vector<QString>& texts) {
    return QStringList(texts.begin(), texts.end()).join(u'|');
}

TEST(ListHtmlLinks, ReadsEveryLinkAsABrowserDoes) {
    // Links named no.html stand where a browser sees no link: in a comment, a script or a
    // template. The base cases pin that a base also rules links before it, that a base without
    // href does not count as the first, and that one with an unusable scheme leaves the page's own
    // base in force.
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
    for (const HtmlCase& c : cases) {
        // A new pump for each case keeps the counts apart.
        CountingPump pump;
        const LinkList listed = ListHtmlLinks(c.page, Base, pump);
        EXPECT_EQ(listed.joined, QString(c.links)) << c.what;
        EXPECT_EQ(Joined(listed.anchors), QString(c.anchors)) << c.what;
        // Joined text cannot tell one empty anchor, as in the area case, from no anchor at all, so
        // the numbers are compared too.
        ASSERT_EQ(listed.anchors.size(), listed.size()) << c.what;
        // Walks the list by index and joins it again: the single entries must be cut from the
        // joined text at the right places.
        QStringList entries;
        for (std::size_t i = 0; i < listed.size(); ++i)
            entries << listed[i].toString();
        EXPECT_EQ(entries.join(u'|'), listed.joined) << c.what;
    }
}

// The literal reader supplies the expected list, so no addresses are written out here. Every link
// in these pages has a quoted href straight after the tag name, the form that both readers take.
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
        // This base names a page and not a folder, so it goes through MakeBaseURL before either
        // reader gets it.
        const QString base = "http://host/d/page.html";
        EXPECT_EQ(ListHtmlLinks(page, MakeBaseURL(base), htmlPump).joined,
                  GetLinks(page, MakeBaseURL(base), literalPump))
            << page;
        // Both readers must also let the event loop run equally often, so changing the reader does
        // not change how often a caller is pumped.
        EXPECT_EQ(htmlPump.count, literalPump.count) << page;
    }
}

TEST(ListHtmlLinks, CutsTheAnchorTextAtItsLimit) {
    CountingPump pump;
    // Makes 1000 characters, so the cut is tested only while AnchorTextLimit is smaller. The words
    // are one space apart, so folding white space changes nothing between them and the expected
    // text is a plain prefix.
    const QString words = QString("word ").repeated(200);
    const LinkList listed = ListHtmlLinks("<a href=x>" + words + "</a>", Base, pump);
    ASSERT_EQ(listed.anchors.size(), 1u);
    EXPECT_EQ(listed.anchors[0], words.left(AnchorTextLimit));
}

TEST(ListHtmlLinks, PumpsOnceForEachLinkAfterTheFirst) {
    // The second page has three tags with an href, hence 2 pumps: the mailto link counts although
    // it is dropped from the list, and the anchor with only a name does not count.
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
    // The page has 400 links of 15 characters, 6000 in all, but each entry takes 30014 characters,
    // so a full list would need about 12 million.
    const QString page = QString("<a href=x>x</a>").repeated(400);
    CountingPump htmlPump;
    CountingPump literalPump;
    const LinkList listed = ListHtmlLinks(page, base, htmlPump);
    EXPECT_LE(listed.joined.size(), LinkListLimit(page.size()));
    // The bound must cut the list short without emptying it.
    EXPECT_GT(listed.size(), 0u);
    EXPECT_LT(listed.size(), 400u);
    // What remains must be the start of the full list, with no entry changed or skipped. The
    // literal reader gets quoted links, which make its page longer at 6800 characters, so its list
    // may run further and is cut to the same length.
    EXPECT_EQ(listed.joined,
              GetLinks(QString("<a href=\"x\">x</a>").repeated(400), base, literalPump)
                  .left(listed.joined.size()));
}

// A page nested so deep that the parser would take time growing with its size squared is read
// by the literal reader: its links come without anchor texts.
TEST(ListHtmlLinks, ReadsADeeplyNestedPageByTheLiteralRule) {
    const auto repeated = [](const std::string& unit, int times) {
        std::string page;
        for (int i = 0; i < times; ++i)
            page += unit;
        return page;
    };
    // Each unit opens a div, so 15000 of them without end tags nest 15000 deep, while a closed
    // unit returns to the depth it started from.
    const std::string open = "<div><a href=\"x\">x</a>";
    // In the comment, stray end tag, script and attribute cases the text of a closing div tag is
    // present, but an HTML parser does not take it as one, so the divs stay open. Counting that
    // text alone would wrongly let these pages through. In "closed, with scripts" the less-than
    // sign inside the script must not upset the count.
    const struct {
        const char* what;
        std::string page;
        bool fits;
    } cases[] = {
        {"nested", repeated(open, 15000), false},
        {"closed", repeated(open + "</div>", 15000), true},
        {"closed, with scripts", repeated(open + "<script>if (a<b) go();</script></div>", 15000),
         true},
        {"end tags hidden in comments", repeated(open + "<!--</div>-->", 15000), false},
        {"end tags hidden in stray end tags", repeated(open + "</ </div>", 15000), false},
        {"end tags hidden in scripts", repeated(open + "<script></div></script>", 15000), false},
        {"end tags hidden in attributes", repeated(open + "<br title=\"</div>\">", 15000), false},
        {"end tags behind an old-style script",
         "<script><!--<script>" + repeated("</script>" + open + "</div>", 15000), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlNestingFits(c.page), c.fits) << c.what;
        const QString page = QString::fromStdString(c.page);
        CountingPump pump;
        const LinkList listed = ListHtmlLinks(page, Base, pump);
        // Whichever reader takes the page, all 15000 links are found, because the unit's href has
        // the form the literal reader knows.
        EXPECT_EQ(listed.size(), 15000u) << c.what;
        // Anchor texts come only from the HTML parser, so their absence shows which reader did the
        // work.
        EXPECT_EQ(listed.anchors.empty(), !c.fits) << c.what;
    }
}

TEST(ListHtmlLinks, ReadsAPageAboveItsParseLimitByTheLiteralRule) {
    // The filler alone is as long as the limit, so the two links push the page above it. The first
    // link has a class before its href, which the HTML reader would list and the literal reader
    // passes over; its absence from the result shows that the literal reader ran.
    const QString page =
        "<a class=c href=\"skipped\">no</a><a href=\"x\">x</a>" + QString(HtmlParseByteLimit, u' ');
    CountingPump pump;
    const LinkList listed = ListHtmlLinks(page, Base, pump);
    EXPECT_EQ(listed.joined, "http://host/dir/x");
    EXPECT_TRUE(listed.anchors.empty());
}

} // namespace
} // namespace spindrel::text
