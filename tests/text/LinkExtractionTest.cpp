// Base URLs and link extraction: the rules' examples, https treated like http, links resolved
// like a browser resolves them, and the event pump run once per anchor after the first.
#include "text/LinkExtraction.h"
#include "failure/Failure.h"
#include "tests/support/CountingPump.h"
#include "toolkit/EventPump.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace spindrel::text {
namespace {

using test::CountingPump;

// Runs one extraction with a pump of its own and drops the pump count, for tests that look only at
// the resulting list. The list comes back as one text with "|" between entries. The default base
// ends in "/", so a relative link is put after "dir/".
QString Links(const QString& page, const QString& base = "http://host/dir/") {
    CountingPump pump;
    return GetLinks(page, base, pump);
}

// One page URL and the base expected from it; pageURL also labels a failed comparison.
struct BaseCase {
    const char* pageURL;
    const char* baseURL;
};

TEST(MakeBaseURL, CutsAfterTheLastSlashPastTheScheme) {
    const BaseCase cases[] = {
        {"http://host", "http://host/"},
        {"http://host/", "http://host/"},
        {"http://host/dir/page.html", "http://host/dir/"},
        {"http://host/dir", "http://host/"},
        {"http://host/cgi?a=b/c", "http://host/cgi?a=b/"},
        {"https://host", "https://host/"},
        {"HTTPS://Host", "HTTPS://Host/"},
        {"https://host/", "https://host/"},
        {"https://host/dir/page.html", "https://host/dir/"},
        {"host/page", "host/page/"},
        {"", "/"},
        {"ftp://host", "ftp://host/"},
    };
    for (const BaseCase& c : cases)
        EXPECT_EQ(MakeBaseURL(c.pageURL), QString(c.baseURL)) << c.pageURL;
}

TEST(MakeBaseURL, FailsWithOverflowWhenTheLastSlashLiesBeyond32767) {
    // "http://h/" is 9 characters; the last "/" then stands at 9 + n + 1.
    const QString atLimit = "http://h/" + QString(32757, u'x') + "/";
    // 9 + 32757 + 1 = 32767, so the closing slash is the last one still allowed and the whole text
    // is its own base.
    EXPECT_EQ(MakeBaseURL(atLimit).size(), 32767);
    // One more "x" makes the last slash character 32768, one past the limit; the "page" behind it
    // plays no part in that.
    const QString pastLimit = "http://h/" + QString(32758, u'x') + "/page";
    try {
        // Returning normally leads to FAIL, which ends the test here. An exception of another type
        // passes the handler below and fails the test as well, so only a Failure with the overflow
        // code is accepted.
        MakeBaseURL(pastLimit);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), OverflowCode);
    }
    // Only the last "/" counts: a long tail without one is fine.
    EXPECT_EQ(MakeBaseURL("http://h/p?" + QString(40000, u'q')), "http://h/");
}

// One row of the link table: what names the rule in failure output, and links holds the expected
// entries joined by "|".
struct LinkCase {
    const char* what;
    const char* page;
    const char* base;
    const char* links;
};

const LinkCase LinkCases[] = {
    {"empty page", "", "http://host/dir/", ""},
    {"no anchor", "<p>no links <a name=\"x\">here</a></p>", "http://host/dir/", ""},
    {"relative", "<a href=\"a.html\">A</a>", "http://host/dir/", "http://host/dir/a.html"},
    {"capitals", "<A HREF=\"a.html\">A</A>", "http://host/dir/", "http://host/dir/a.html"},
    {"two spaces", "<a  href=\"a.html\">", "http://host/dir/", ""},
    {"line break", "<a\nhref=\"a.html\">", "http://host/dir/", ""},
    {"other attribute first", "<a class=\"c\" href=\"a.html\">", "http://host/dir/", ""},
    {"single quotes", "<a href='a.html'>", "http://host/dir/", "http://host/dir/a.html"},
    {"single inside double", "<a href=\"it's.html\">", "http://host/dir/",
     "http://host/dir/it's.html"},
    {"double inside single", "<a href='say\"hi\".html'>", "http://host/dir/",
     "http://host/dir/say\"hi\".html"},
    {"unquoted takes the next quoted text", "<a href=a.html title=\"T\">x</a> <a href=\"b.html\">",
     "http://host/dir/", "http://host/dir/T|http://host/dir/b.html"},
    {"empty value", "<a href=\"\">", "http://host/dir/", "http://host/dir/"},
    {"fragment only", "<a href=\"#top\">", "http://host/dir/", "http://host/dir/"},
    {"query only", "<a href=\"?q=1\">", "http://host/dir/", "http://host/dir/"},
    {"query and fragment", "<a href=\"page.html?x=1#top\">", "http://host/dir/",
     "http://host/dir/page.html"},
    {"mail and ftp in capitals",
     "<a href=\"MAILTO:me@host\"><a href=\"FTP://files/x\"><a href=\"ftpguide.html\">"
     "<a href=\"Mailto:x\">",
     "http://host/dir/", ""},
    {"short names are not mail or ftp", "<a href=\"ft\"><a href=\"mailto\">", "http://host/dir/",
     "http://host/dir/ft|http://host/dir/mailto"},
    {"absolute in capitals stays as written", "<a href=\"HTTP://Other.COM/X.html?q#f\">",
     "http://host/dir/", "HTTP://Other.COM/X.html"},
    {"absolute https stays as written", "<a href=\"HTTPS://Other.COM/./a/../B\">",
     "http://host/dir/", "HTTPS://Other.COM/./a/../B"},
    {"base holding a query, relative link", "<a href=\"page.html\">", "http://host/cgi?a=b/",
     "http://host/page.html"},
    {"base holding a query, empty link", "<a href=\"\"><a href=\"?x\"><a href=\"#y\">",
     "http://host/cgi?a=b/", "http://host/cgi|http://host/cgi|http://host/cgi"},
    {"same link twice", "<a href=\"a.html\">1</a><a href=\"a.html\">2</a>", "http://host/dir/",
     "http://host/dir/a.html|http://host/dir/a.html"},
    {"a link holding the separator", "<a href=\"a|b\">", "http://host/dir/",
     "http://host/dir/a%7Cb"},
    {"a base holding the separator", "<a href=\"x\"><a href=\"http://h/|\">", "http://h/a|b/",
     "http://h/a%7Cb/x|http://h/%7C"},
    {"unclosed quote ends the scan", "<a href=\"a.html\">A</a><a href=\"b.html>B</a>",
     "http://host/dir/", "http://host/dir/a.html"},
    {"first anchor unclosed", "<a href=\"a.html>A</a><a href=b.html>", "http://host/dir/", ""},
    {"anchor without any quote after it", "<a href=a.html>", "http://host/dir/", ""},
    {"other schemes dropped",
     "<a href=\"javascript:void(0)\"><a href=\"news:comp.lang\"><a href=\"data:text/html,x\">"
     "<a href=\"JavaScript:go()\"><a href=\"https:nohost\">",
     "http://host/dir/", ""},
    {"root relative", "<a href=\"/r\">", "http://host/dir/", "http://host/r"},
    {"network path", "<a href=\"//other/p\">", "http://host/dir/", "http://other/p"},
    {"parent segment", "<a href=\"../a.html\">", "http://host/sub/", "http://host/a.html"},
    {"dot segments climb no higher than the root", "<a href=\"../../../a\">", "http://host/sub/",
     "http://host/a"},
    {"dot segments inside", "<a href=\"./x/../y.html\"><a href=\"x/.\"><a href=\"..\">",
     "http://host/sub/dir/", "http://host/sub/dir/y.html|http://host/sub/dir/x/|http://host/sub/"},
    {"https base", "<a href=\"r.html\"><a href=\"//cdn/x\">", "https://host/",
     "https://host/r.html|https://cdn/x"},
    {"base scheme and host kept as written", "<a href=\"x\"><a href=\"/y\">", "HTTP://Host/d/",
     "HTTP://Host/d/x|HTTP://Host/y"},
    {"own scheme without slashes is relative", "<a href=\"http:x.html\">", "http://host/dir/",
     "http://host/dir/x.html"},
    {"spaces and line breaks stay", "<a href=\" a b\n.html\">", "http://host/dir/",
     "http://host/dir/ a b\n.html"},
    {"base without a scheme is put in front", "<a href=\"/r\"><a href=\"../x\">", "host/page/",
     "host/page//r|host/page/../x"},
    {"empty base", "<a href=\"a\">", "", "a"},
    {"all anchors dropped", "<a href=\"mailto:a\"><a href=\"ftp://b\">", "http://host/dir/", ""},
    {"anchor inside the value is not seen", "<a href=\"a<a href='b'>\">", "http://host/dir/",
     "http://host/dir/a<a href='b'>"},
};

TEST(GetLinks, ExtractsResolvesAndCutsEveryLink) {
    for (const LinkCase& c : LinkCases)
        EXPECT_EQ(Links(c.page, c.base), QString(c.links)) << c.what;
}

// The link needs both a cut at "#" and a step up for "../", so work done in place on the caller's
// strings would show. Links passes on references, so the strings compared afterwards are the very
// ones extraction was given.
TEST(GetLinks, LeavesItsArgumentsAlone) {
    const QString page = "<a href=\"../a.html#x\">";
    const QString base = "http://host/sub/";
    EXPECT_EQ(Links(page, base), "http://host/a.html");
    EXPECT_EQ(page, "<a href=\"../a.html#x\">");
    EXPECT_EQ(base, "http://host/sub/");
}

// The list's entries read in place are the entries of the "|" list, also where a link held "|"
// or the scan ended early.
TEST(ListLinks, GivesTheEntriesOfTheListInPlace) {
    for (const LinkCase& c : LinkCases) {
        CountingPump pump;
        // The page and base become temporary strings that end with this statement, so the entries
        // read below must rest on text the list itself holds.
        const LinkList listed = ListLinks(c.page, c.base, pump);
        // A separate GetLinks run with its own pump, so the two functions are compared with each
        // other and not only with the table.
        const QString joined = Links(c.page, c.base);
        EXPECT_EQ(listed.joined, joined) << c.what;
        QStringList entries;
        for (std::size_t i = 0; i < listed.size(); ++i)
            entries << listed[i].toString();
        // Splitting an empty text gives one empty entry, not none, so a list without links is set
        // apart. Splitting is exact otherwise because "a|b" was stored as "a%7Cb" and stays one
        // entry.
        EXPECT_EQ(entries, joined.isEmpty() ? QStringList() : joined.split(u'|')) << c.what;
    }
}

// A page and the number of pump runs it must cause.
struct PumpCase {
    const char* page;
    int pumps;
};

TEST(GetLinks, PumpsOnceForEachAnchorAfterTheFirst) {
    // Three plain anchors pump before the second and the third, hence 2. In the last row the first
    // anchor takes "y", the quoted text of the second; the search resumes behind it and finds only
    // the "z" anchor, hence 1 and not 2.
    const PumpCase cases[] = {
        {"", 0},
        {"<p>none</p>", 0},
        {"<a href=\"a\">", 0},
        {"<a href=\"a\"><a href=\"b\"><a href=\"c\">", 2},
        // Dropped links are anchors too.
        {"<a href=\"mailto:a\"><a href=\"ftp:b\"><a href=\"javascript:c\">", 2},
        // The anchor that ends the scan is pumped for; none follows it.
        {"<a href=\"a\"><a href=b><a href=c>", 1},
        {"<a href=\"a\"><a href=\"b", 1},
        // An anchor before the closing quote of the one before is never reached.
        {"<a href=x <a href=\"y\" <a href=\"z\">", 1},
    };
    for (const PumpCase& c : cases) {
        // A new pump for each row, since the count adds up over calls.
        CountingPump pump;
        // The links are dropped here; only the count is under test.
        GetLinks(c.page, "http://host/", pump);
        EXPECT_EQ(pump.count, c.pumps) << c.page;
    }
}

} // namespace
} // namespace spindrel::text
