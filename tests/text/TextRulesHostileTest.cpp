// Pages made to cost the text rules time or memory, and text that is not well-formed UTF-16.
// Each must finish at once; the stripped text stays within its bound.
#include "tests/support/CountingPump.h"
#include "text/LinkExtraction.h"
#include "text/TagStripping.h"
#include "toolkit/EventPump.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace spindrel::text {
namespace {

using test::CountingPump;

constexpr qsizetype MiB = qsizetype(1) << 20;

TEST(HostilePages, SixteenMebibytesOfClosingSignsAreReturnedAsTheyStand) {
    const QString page(16 * MiB, u'>');
    EXPECT_EQ(StripTags(page).size(), page.size());
    EXPECT_EQ(SearchForKW(page, ">>"), 10);
    EXPECT_EQ(SearchForKW(page, "cat"), 0);
    CountingPump pump;
    EXPECT_EQ(GetLinks(page, "http://host/", pump), "");
}

TEST(HostilePages, ManyAnchorsReadFromALongURLStayWithinTheListsBound) {
    // Without the bound: 200,000 entries of 30,000 characters, 12 GB.
    const QString base = "http://host/" + QString(30000, u'd') + "/";
    const QString page = QString("<a href=''>").repeated(200000);
    CountingPump pump;
    const QString links = GetLinks(page, base, pump);
    EXPECT_LE(links.size(), LinkListLimit(page.size()));
    const QStringList entries = links.split(u'|');
    EXPECT_EQ(entries.size(), (LinkListLimit(page.size()) + 1) / (base.size() + 1));
    for (const QString& entry : entries)
        ASSERT_EQ(entry, base);
    // An ordinary page of as many anchors keeps all of them.
    const QString ordinary = QString("<a href='page.html'>").repeated(200000);
    EXPECT_EQ(GetLinks(ordinary, "http://host/dir/", pump).count(u'|'), 200000 - 1);
}

TEST(HostilePages, ClosingSignsBeforeATagStayWithinTheBound) {
    // The rules as written would repeat the run once per ">", about 550 billion characters.
    const QString page = QString(MiB, u'>') + u'<';
    const QString stripped = StripTags(page);
    EXPECT_LE(stripped.size(), StrippedTextLimit(page.size()));
    EXPECT_GE(stripped.size(), MiB);
    EXPECT_EQ(stripped.count(u'>'), stripped.size());
    const std::vector<std::int32_t> counts = CountKeywords(page, {">", "cat", "<"});
    EXPECT_EQ(counts, (std::vector<std::int32_t>{10, 0, 0}));
}

TEST(HostilePages, ManyClosingSignsBeforeManyTags) {
    // Runs of stray ">" each before its own tag, with a word after every tag.
    QString page;
    for (int i = 0; i < 2000; ++i)
        page += QString(500, u'>') + "<b>word ";
    const QString stripped = StripTags(page);
    EXPECT_LE(stripped.size(), StrippedTextLimit(page.size()));
    EXPECT_TRUE(stripped.endsWith("word "));
    EXPECT_EQ(SearchForKW(page, "WORD"), 10);
}

QString Anchors(int n, const char* anchor) {
    QString page;
    const QString one = QString::fromLatin1(anchor);
    page.reserve(n * one.size());
    for (int i = 0; i < n; ++i)
        page += one;
    return page;
}

struct AnchorPage {
    const char* anchor;
    const char* entry;
};

TEST(HostilePages, TwoHundredThousandAnchors) {
    // Pages that use only one of the two quote characters, and one that uses both.
    const AnchorPage pages[] = {
        {"<a href=\"p.html\">x</a>\n", "http://host/d/p.html"},
        {"<a href='p.html'>x</a>\n", "http://host/d/p.html"},
        {"<A HREF='../q.html#f'>x</a> \"\n", "http://host/q.html"},
    };
    constexpr int n = 200000;
    for (const AnchorPage& p : pages) {
        CountingPump pump;
        const QString links = GetLinks(Anchors(n, p.anchor), "http://host/d/", pump);
        EXPECT_EQ(pump.count, n - 1) << p.anchor;
        EXPECT_EQ(links.count(u'|'), n - 1) << p.anchor;
        EXPECT_TRUE(links.startsWith(QString(p.entry) + "|")) << p.anchor;
        EXPECT_TRUE(links.endsWith(QString("|") + p.entry)) << p.anchor;
    }
}

TEST(HostilePages, AnchorsWithoutQuotesEndTheScanAtOnce) {
    CountingPump pump;
    EXPECT_EQ(GetLinks(Anchors(200000, "<a href=x>"), "http://host/", pump), "");
    EXPECT_EQ(pump.count, 0);
}

TEST(MalformedText, LoneSurrogatesAndNulAreOrdinaryCharacters) {
    const QString nul(QChar(u'\0'));
    const QString high(QChar(u'\xD800'));
    const QString low(QChar(u'\xDC00'));
    const QString page = "<b>" + nul + "cat" + high + "</b>" + low + "CAT" + nul + ">x<i>" + high;
    EXPECT_EQ(StripTags(page), nul + "cat" + high + low + "CAT" + nul + ">x" + "x" + high);
    EXPECT_EQ(SearchForKW(page, "cat"), 2);
    EXPECT_EQ(SearchForKW(page, high), 2);
    EXPECT_EQ(SearchForKW(page, low), 1);
    EXPECT_EQ(SearchForKW(page, nul), 2);
    EXPECT_EQ(CountKeywords(page, {"cat", high, low, nul}),
              (std::vector<std::int32_t>{2, 2, 1, 2}));

    const QString links = "<a href=\"" + high + "a" + nul + ".html\"><a href='" + low + "'>";
    CountingPump pump;
    EXPECT_EQ(GetLinks(links, "http://host/" + low + "/", pump),
              "http://host/" + low + "/" + high + "a" + nul + ".html|http://host/" + low + "/" +
                  low);
    EXPECT_EQ(MakeBaseURL("http://h/" + high + "/" + nul), "http://h/" + high + "/");
}

} // namespace
} // namespace spindrel::text
