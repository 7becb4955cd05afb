// Link extraction compared with a plain copying version of its rules on generated pages: the
// fast scan and the in-place resolution must give the same list and the same number of pumps.
#include "tests/support/CountingPump.h"
#include "tests/support/LinkRulesReference.h"
#include "text/LinkExtraction.h"
#include "toolkit/EventPump.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace spindrel::text {
namespace {

using test::CountingPump;

// Pages pieced together from the signs the rules turn on, so that anchors, quotes, schemes,
// dot segments, cuts and long plain stretches meet in every order.
QString GeneratedPage(std::mt19937& random) {
    static const char* const pieces[] = {
        "<a href=",
        "<A HREF=",
        "<a  href=",
        "<a",
        " href=",
        "\"",
        "'",
        "\"",
        "'",
        "<",
        ">",
        "/",
        "//",
        "../",
        "./",
        "..",
        ".",
        "?",
        "#",
        "x",
        "Page.html",
        "mailto:",
        "FTP",
        "http://",
        "HTTPS://",
        "http:",
        "javascript:",
        "news:",
        "h",
        "|",
        " ",
        "\n",
        "<b>",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<",
        "\xc3\xa9",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
    };
    const int count = int(random() % 120);
    QString page;
    for (int i = 0; i < count; ++i)
        page += QString::fromUtf8(pieces[random() % std::size(pieces)]);
    // Units that fold or pack to the signs looked for must not pass for them.
    if (random() % 4 == 0)
        page.insert(qsizetype(random() % (page.size() + 1)), QChar(char16_t(0x013c)));
    if (random() % 4 == 0)
        page.insert(qsizetype(random() % (page.size() + 1)), QChar(char16_t(0xff41)));
    return page;
}

TEST(LinkExtractionEquivalence, GeneratedPagesGiveTheCopyingRulesResult) {
    const QString bases[] = {
        "http://host/dir/",  "HTTPS://Host:81/a/./b/../c/",
        "http://host/",      "https://h/cgi?a=b/",
        "http://h/x#y/",     "host/page/",
        "host/q?r/",         "/",
        "http://h/a/../../",
    };
    std::mt19937 random(20260101);
    for (int round = 0; round < 4000; ++round) {
        const QString page = GeneratedPage(random);
        for (const QString& base : bases) {
            CountingPump pump;
            int expectedPumps = 0;
            const QString expected = test::reference::GetLinks(page, base, expectedPumps);
            ASSERT_EQ(GetLinks(page, base, pump), expected)
                << page.toStdString() << " | " << base.toStdString();
            ASSERT_EQ(pump.count, expectedPumps) << page.toStdString();
        }
    }
}

} // namespace
} // namespace spindrel::text
