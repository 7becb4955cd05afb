// The progress line at the widths of real terminals: the URL being fetched gets the room the
// counts leave, and the line never outgrows the terminal.
#include "cli/RunCounts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace spindrel::cli {
namespace {

// Together with the limit of 400 and the 754.2 seconds the tests pass, these counts must produce
// Core and the clock 12:34 (12 * 60 + 34 = 754), so a change here means changing those too.
RunCounts midRun() {
    RunCounts counts;
    counts.pages = 87;
    counts.added = 1234;
    counts.duplicates = 5678;
    counts.failed = 3;
    return counts;
}

// 51 columns wide; every width in the table below has room for it, so the line must start with it
// uncut.
const QString Core = QStringLiteral("87/400 pages  1234 added  5678 duplicates  3 failed");
const QString LongUrl =
    QStringLiteral("http://127.0.0.1:40123/articles/2026/a-fairly-long-path/page-0987.html");
const QString LongNote = QStringLiteral("stopping after this page (Ctrl-C again: now)");
const QString ShortNote = QStringLiteral("stopping (Ctrl-C: now)");

// Whether the URL stands in full, with a gap in its middle, or is left out altogether.
enum class UrlShown { Whole, Shortened, Not };

struct Width {
    const char* name;
    int columns;
    bool stopping;
    bool rate;  // pages per second keep their place
    bool clock; // and the elapsed time
    UrlShown url;
};

// PrintToStringParamName builds the test names from this output, so each name must be unique and
// hold only letters, digits and underscores.
void PrintTo(const Width& width, std::ostream* out) {
    *out << width.name;
}

class ProgressTextWidth : public ::testing::TestWithParam<Width> {};

TEST_P(ProgressTextWidth, TheUrlGetsTheRoomTheCountsLeave) {
    const Width& width = GetParam();
    const QString line = ProgressText(midRun(), 400, 754.2, LongUrl, width.stopping, width.columns);
    SCOPED_TRACE(line.toStdString());
    EXPECT_LE(line.size(), width.columns);
    EXPECT_TRUE(line.startsWith(Core));
    // The slash tells the rate from the " pages" that Core already holds.
    EXPECT_EQ(line.contains(QStringLiteral(" pages/s")), width.rate);
    EXPECT_EQ(line.contains(QStringLiteral("  12:34")), width.clock);
    if (width.stopping) {
        EXPECT_TRUE(line.contains(LongNote) || line.contains(ShortNote));
    } else {
        EXPECT_FALSE(line.contains(QStringLiteral("stopping")));
    }
    switch (width.url) {
    case UrlShown::Whole:
        EXPECT_TRUE(line.endsWith(QStringLiteral("  ") + LongUrl));
        break;
    case UrlShown::Shortened: {
        // Cut in its middle, in all the room left: the site and the page still tell where the
        // run is.
        EXPECT_EQ(line.size(), width.columns);
        // The match begins at the two separating spaces, so the URL itself starts at start + 2.
        const qsizetype start = line.indexOf(QStringLiteral("  http://1"));
        // Ends the test here when the URL is missing, before -1 can enter the width computed
        // below.
        ASSERT_GE(start, 0);
        EXPECT_TRUE(line.contains(QStringLiteral("...")));
        EXPECT_TRUE(line.endsWith(QStringLiteral("0987.html")));
        if (width.columns >= 119) {
            EXPECT_GE(line.size() - start - 2, MinProgressUrlColumns);
        }
        break;
    }
    case UrlShown::Not:
        // Two spaces and an h can only be the start of the URL: no count or note begins with that
        // letter.
        EXPECT_FALSE(line.contains(QStringLiteral("  h")));
        EXPECT_TRUE(line.endsWith(width.stopping ? ShortNote : Core));
        break;
    }
}

// The counts take 51 columns and the whole URL 70. At 79 columns, 51 + 2 leaves 26 for a shortened
// URL; when stopping, the short note brings the line to 51 + 2 + 22 = 75, and the 2 columns left
// after another separator are too few for one.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ProgressTextWidth,
    ::testing::Values(Width{"Wide", 200, false, true, true, UrlShown::Whole},
                      Width{"WideStopping", 200, true, true, true, UrlShown::Whole},
                      Width{"Columns120", 119, false, true, true, UrlShown::Shortened},
                      Width{"Columns120Stopping", 119, true, false, false, UrlShown::Shortened},
                      Width{"Columns80", 79, false, false, false, UrlShown::Shortened},
                      Width{"Columns80Stopping", 79, true, false, false, UrlShown::Not}),
    ::testing::PrintToStringParamName());

TEST(ProgressText, WithoutAUrlOrRoomTheLineStillFits) {
    const QString noUrl = ProgressText(midRun(), 400, 754.2, {}, true, 200);
    EXPECT_TRUE(noUrl.endsWith(QStringLiteral("  12:34  ") + LongNote)) << noUrl.toStdString();
    // All below the 75 columns that the counts and the short note need; the first three cannot
    // even hold the counts.
    for (int columns : {1, 10, 40, 60})
        EXPECT_LE(ProgressText(midRun(), 400, 754.2, LongUrl, true, columns).size(), columns);
}

TEST(ShortenedUrl, KeepsStartAndEndAroundTheGap) {
    // 24 characters long, so a width of 24 is the exact fit that must stay uncut. At 13, the dots
    // leave 10, split into 5 and 5; at 3 there is no room beside the dots, and the plain start is
    // kept.
    const QString url = QStringLiteral("http://h/abcdefghij.html");
    EXPECT_EQ(ShortenedUrl(url, 100), url);
    EXPECT_EQ(ShortenedUrl(url, 24), url);
    EXPECT_EQ(ShortenedUrl(url, 13), QStringLiteral("http:....html"));
    EXPECT_EQ(ShortenedUrl(url, 3), QStringLiteral("htt"));
    // The site in up to half the room, the end in the rest.
    EXPECT_EQ(ShortenedUrl(QStringLiteral("http://127.0.0.1:40123/deep/path/page-0987.html"), 35),
              QStringLiteral("http://127.0.0.1...h/page-0987.html"));
    // Of the 20 columns beside the dots the site needs only 9, less than half, so the end gets the
    // other 11.
    EXPECT_EQ(ShortenedUrl(QStringLiteral("http://h/deep/path/page-0987.html"), 23),
              QStringLiteral("http://h/...e-0987.html"));
}

} // namespace
} // namespace spindrel::cli
