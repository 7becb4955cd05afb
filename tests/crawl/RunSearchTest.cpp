/*
 * Runs whole searches from the window over a prepared search file, then reads the file, the title
 * and the recorded captions back. A test first loads link rows, with keywords where they matter,
 * then calls run, which can take a callback invoked with a pump number while the search is under
 * way. That callback is how a test looks at the window or interferes mid-run. The dead URLs make
 * each fetch fail, so stamps and page counts move on without any page content.
 */
#include "tests/crawl/CrawlFixture.h"

#include <QDateTime>
#include <QFileInfo>

using namespace spindrel;
using test::LinkRow;
using test::NeverSearchedText;

namespace {

class RunSearch : public test::CrawlFixture {};

// toInt accepts a caption only if all of it is a number: "3" is a count, a file name followed by "
// - 3 fetches failed" is not.
bool isCount(const QString& caption) {
    bool ok = false;
    caption.toInt(&ok);
    return ok;
}

} // namespace

TEST_F(RunSearch, VisitsUnvisitedLinksInTableOrderAndStampsThemWithTheTime) {
    // Stamps hold whole seconds, so one made at 10:00:05.7 reads back as 10:00:05.0; without the
    // second of slack it could seem earlier than the start.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    load({{deadUrl(1), true, 0, NeverSearchedText},
          {deadUrl(2), false, 3, QStringLiteral("2020-05-06 07:08:09")},
          {deadUrl(3), false, 0, NeverSearchedText},
          {deadUrl(4), false, 0, QStringLiteral("1900-01-01 00:00:01")},
          {deadUrl(5), false, 0, NeverSearchedText}},
         {{QStringLiteral("cat"), 5}});
    watchStamps = true;
    run();

    EXPECT_EQ(stampedOrder, (std::vector<QString>{deadUrl(1), deadUrl(3), deadUrl(5)}));
    const auto rows = test::readLinks(file);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // Row indices count from zero: 0, 2 and 4 are deadUrl 1, 3 and 5.
    for (int i : {0, 2, 4}) {
        const QDateTime stamp =
            QDateTime::fromString(rows[i].searched, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(stamp >= before && stamp <= after) << rows[i].searched.toStdString();
    }
    // Rows visited before, including one at a time of day on 1 January 1900, are left alone.
    EXPECT_EQ(rows[1].searched, QStringLiteral("2020-05-06 07:08:09"));
    EXPECT_EQ(rows[1].relevance, 3);
    EXPECT_EQ(rows[3].searched, QStringLiteral("1900-01-01 00:00:01"));
    // The caption counted the pages and was restored, with the failed fetches of the run.
    EXPECT_EQ(captions.back(), QStringLiteral("3"));
    EXPECT_EQ(window.windowTitle(), file + QStringLiteral(" - 3 fetches failed"));
}

TEST_F(RunSearch, RestoresButtonsAndCaptionAndReleasesTheDatabase) {
    load(unvisited(2));
    std::vector<bool> during;
    run([&](long pump) {
        // Sampled at one pump only, since each further sample would append five more values and
        // break the comparison below.
        if (pump == 1)
            for (auto* button : window.buttons())
                during.push_back(button->isEnabled());
    });
    // Only the fourth button works during the run; afterwards the states are the other way round.
    EXPECT_EQ(during, (std::vector<bool>{false, false, false, true, false}));
    for (int i : {0, 1, 2, 4})
        EXPECT_TRUE(window.buttons()[i]->isEnabled());
    EXPECT_FALSE(window.cancelSearchButton->isEnabled());
    EXPECT_FALSE(window.CancelFlag);
    EXPECT_EQ(window.windowTitle(), file + QStringLiteral(" - 2 fetches failed"));
    // The file is closed: closing the last connection folds its journal back in.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-shm")));
}

TEST_F(RunSearch, StopsRightAfterThe1001stPageAndASecondRunGoesOn) {
    load(unvisited(1100));
    run();
    EXPECT_EQ(stampedCount(), 1001);
    EXPECT_EQ(captions.back(), QStringLiteral("1001"));
    EXPECT_EQ(window.windowTitle(), file + QStringLiteral(" - 1001 fetches failed"));

    // Cleared so that the last caption can only come from the second run. That run counts from one
    // again: 1100 - 1001 leaves 99.
    captions.clear();
    run();
    EXPECT_EQ(stampedCount(), 1100);
    EXPECT_EQ(captions.back(), QStringLiteral("99"));
}

TEST_F(RunSearch, CancelEndsTheRunAfterTheStepInProgress) {
    load(unvisited(50));
    // Pressed at the first pump after the fifth visit.
    run([&](long) {
        if (window.windowTitle() == QStringLiteral("5") && window.cancelSearchButton->isEnabled())
            window.cancelSearchButton->click();
    });
    EXPECT_EQ(stampedCount(), 5);
    EXPECT_FALSE(window.CancelFlag);
    // An assertion that stops the test, because back() on an empty list is undefined.
    ASSERT_FALSE(folder.toolkit().messages().empty());
    EXPECT_EQ(folder.toolkit().messages().back().text, QStringLiteral("Done - display report?"));
}

TEST_F(RunSearch, EmptyLinksTableMakesOneStepThatCountsOnePage) {
    load({}, {{QStringLiteral("cat"), 5}});
    run();
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("1")}));
    // No fetch failed, so the title is the bare file name with no count of failures.
    EXPECT_EQ(window.windowTitle(), file);
    EXPECT_TRUE(test::readLinks(file).empty());
}

TEST_F(RunSearch, EmptyKeywordsTableStillWalksEveryLink) {
    load(unvisited(3), {});
    run();
    EXPECT_EQ(stampedCount(), 3);
}

TEST_F(RunSearch, EverythingVisitedLeavesTheCaptionAlone) {
    std::vector<LinkRow> rows = unvisited(4);
    for (LinkRow& row : rows)
        row.searched = QStringLiteral("2024-01-02 03:04:05");
    load(rows);
    run();
    // Without any caption the loop below would pass having checked nothing.
    ASSERT_FALSE(captions.empty());
    for (const QString& caption : captions)
        EXPECT_FALSE(isCount(caption)) << caption.toStdString();
    EXPECT_EQ(test::readLinks(file)[0].searched, QStringLiteral("2024-01-02 03:04:05"));
}

TEST_F(RunSearch, AStampThatIsNotADateCountsAsNotVisited) {
    load({{deadUrl(1), true, 0, QStringLiteral("garbage")},
          {deadUrl(2), false, 0, NeverSearchedText}});
    run();
    const auto rows = test::readLinks(file);
    EXPECT_NE(rows[0].searched, QStringLiteral("garbage"));
    EXPECT_NE(rows[1].searched, NeverSearchedText);
    EXPECT_EQ(captions.back(), QStringLiteral("2"));
}

TEST_F(RunSearch, ClosingTheWindowDuringARunCancelsItKeepsTheStepAndEndsWithoutAQuestion) {
    load(unvisited(20));
    // Shown first, so that being invisible at the end proves the close took effect.
    window.show();
    run([&](long) {
        if (window.windowTitle() == QStringLiteral("3"))
            window.close();
    });
    EXPECT_EQ(stampedCount(), 3);
    EXPECT_FALSE(window.isVisible());
    // Cancelling with the button still ends in this question; closing the window must not.
    for (const auto& message : folder.toolkit().messages())
        EXPECT_NE(message.text, QStringLiteral("Done - display report?"));
}
