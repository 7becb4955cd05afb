/*
 * Drives the main window with scripted answers and checks what becomes of the report after a run.
 * The fixtures write a search file, load it through the open button, queue the answer to the
 * closing question and click run. One fixture holds only visited links, so the list follows from
 * the prepared relevances. The other fetches from loopback ports so that some visits fail, which
 * shows in the caption and in a second list. An answer has to be queued before the click that
 * needs it, because the whole run and its question happen inside that click.
 */
#include "tests/support/ClosedPort.h"
#include "tests/support/LoopbackServer.h"
#include "tests/windows/ReportFixture.h"
#include "windows/MainWindow.h"
#include "windows/ReportWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace spindrel;
using test::itemsOf;
using test::visited;

namespace {

// Compared as the whole list of messages, so one extra box in a run fails the test too.
const QString Question = QStringLiteral("Done - display report?");

// Every link is already visited, so a run walks the search without fetching anything and the
// report shows the relevances as prepared.
class ReportFromMainWindow : public ::testing::Test {
protected:
    // The higher relevance is stored first and one link has relevance 0, so the expected list
    // differs from the stored rows in both order and length.
    void SetUp() override {
        test::makeSearchFile(file,
                             {visited(QStringLiteral("http://host/b.html"), 5),
                              visited(QStringLiteral("http://host/a.html"), 2),
                              visited(QStringLiteral("http://host/zero.html"), 0)},
                             {{QStringLiteral("spider"), 5}});
        window.show();
    }

    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    void openSearch(const QString& path) {
        folder.toolkit().answerOpenFile(path);
        QTest::mouseClick(window.openSearchButton, Qt::LeftButton);
        ASSERT_EQ(window.searchFile(), path);
    }

    // The question is asked and answered before the click returns. A used-up script therefore
    // proves that the run reached its question.
    void runAndAnswer(ui::MessageAnswer answer) {
        folder.toolkit().answerMessage(answer);
        QTest::mouseClick(window.runSearchButton, Qt::LeftButton);
        ASSERT_TRUE(folder.toolkit().scriptUsedUp());
    }

    // Nothing in this fixture clears the messages, so after two runs this holds the texts of both.
    std::vector<QString> messageTexts() {
        std::vector<QString> texts;
        for (const ui::RecordedMessage& message : folder.toolkit().messages())
            texts.push_back(message.text);
        return texts;
    }

    // Members are built in this order and destroyed in reverse: the path needs the folder, and the
    // window goes before the folder whose toolkit answers its boxes.
    test::ProgramFolder folder;
    QString file = folder.file(QStringLiteral("s.mdb"));
    MainWindow window;
    // Lowest relevance first, with the link of relevance 0 left out.
    const std::vector<QString> firstList{QStringLiteral("http://host/a.html (2)"),
                                         QStringLiteral("http://host/b.html (5)")};
};

} // namespace

TEST_F(ReportFromMainWindow, YesShowsTheReportOfTheLoadedSearch) {
    openSearch(file);
    runAndAnswer(ui::MessageAnswer::Yes);

    ReportWindow* report = window.reportWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(itemsOf(*report), firstList);
    EXPECT_EQ(messageTexts(), std::vector<QString>{Question});
    // The report is modeless: the main window can start another run beside it.
    EXPECT_TRUE(window.runSearchButton->isEnabled());
}

TEST_F(ReportFromMainWindow, NoOpensNoReport) {
    openSearch(file);
    runAndAnswer(ui::MessageAnswer::No);

    // The answer No creates no window at all, not merely a hidden one.
    EXPECT_EQ(window.reportWindow(), nullptr);
    EXPECT_EQ(messageTexts(), std::vector<QString>{Question});
}

TEST_F(ReportFromMainWindow, SecondYesWhileOpenBringsTheSameWindowForwardUnchanged) {
    openSearch(file);
    runAndAnswer(ui::MessageAnswer::Yes);
    ReportWindow* first = window.reportWindow();
    ASSERT_NE(first, nullptr);

    // With relevance 1 this link would head the list if the second Yes read the file again, so an
    // unchanged list shows that it did not.
    test::addLinks(file, {visited(QStringLiteral("http://host/new.html"), 1)});
    runAndAnswer(ui::MessageAnswer::Yes);

    EXPECT_EQ(window.reportWindow(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(itemsOf(*first), firstList);
}

TEST_F(ReportFromMainWindow, ClosedReportIsReadAnewOnTheNextYes) {
    openSearch(file);
    runAndAnswer(ui::MessageAnswer::Yes);
    ASSERT_NE(window.reportWindow(), nullptr);

    window.reportWindow()->close();
    // Closing only posts the deletion of the window. No event loop runs in the test, so the posted
    // deletion has to be delivered by hand before the pointer can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.reportWindow(), nullptr) << "the close box keeps the window";

    test::addLinks(file, {visited(QStringLiteral("http://host/new.html"), 1)});
    runAndAnswer(ui::MessageAnswer::Yes);

    ReportWindow* second = window.reportWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    // The link added while no report was open now leads with 1, ahead of 2 and 5.
    EXPECT_EQ(itemsOf(*second), (std::vector<QString>{QStringLiteral("http://host/new.html (1)"),
                                                      QStringLiteral("http://host/a.html (2)"),
                                                      QStringLiteral("http://host/b.html (5)")}));
}

TEST_F(ReportFromMainWindow, SearchThatCannotBeOpenedShowsTheReasonAndAnEmptyReport) {
    const QString notASearch = folder.file(QStringLiteral("notes.mdb"));
    {
        // The inner scope closes the file, so its text is on disk before the bytes are taken for
        // comparison.
        QFile out(notASearch);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a search database\n");
    }
    const QByteArray before = test::bytesOf(notASearch);
    openSearch(notASearch);
    runAndAnswer(ui::MessageAnswer::Yes);

    const std::vector<QString> texts = messageTexts();
    // Only the last message is examined, which leaves open what the run itself shows before the
    // report is opened.
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.back().startsWith(QStringLiteral("Report: "))) << texts.back().toStdString();
    ReportWindow* report = window.reportWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(report->lstReport->count(), 0);
    EXPECT_EQ(test::bytesOf(notASearch), before);
}

namespace {

// A search of three starting pages on 127.0.0.1: one scored, one on a port that refuses the
// connection, one that the server does not have.
class FailedVisitsInTheWindows : public ::testing::Test {
protected:
    // The served page contains the keyword twice, and the report is expected to give it relevance
    // 2. The other two addresses fail in different ways: a refused connection and a 404 answer.
    void SetUp() override {
        server.page("/good.html", "<html><body>spider spider</body></html>");
        test::makeSearchFile(file,
                             {{good, true, 0, test::NeverSearchedText},
                              {refused, true, 0, test::NeverSearchedText},
                              {missing, true, 0, test::NeverSearchedText}},
                             {{QStringLiteral("spider"), 5}});
        window.show();
        folder.toolkit().answerOpenFile(file);
        window.openSearchButton->click();
    }

    void runAndAnswer(ui::MessageAnswer answer) {
        folder.toolkit().answerMessage(answer);
        window.runSearchButton->click();
        ASSERT_TRUE(folder.toolkit().scriptUsedUp());
    }

    test::LoopbackServer server; // outlives the window's kept-alive connection
    test::ClosedPort closed;
    test::ProgramFolder folder;
    // These initialisers call the folder, the server and the closed port, so they must stay
    // declared after them.
    QString file = folder.file(QStringLiteral("s.mdb"));
    QString good = server.qurl("/good.html");
    QString refused = closed.qurl("/refused.html");
    QString missing = server.qurl("/missing.html");
    MainWindow window;
};

// The list of failed visits is null when there are none, so check the pointer before calling this.
std::vector<QString> failedItemsOf(const ReportWindow& report) {
    std::vector<QString> items;
    for (int row = 0; row < report.lstFailed->count(); ++row)
        items.push_back(report.lstFailed->item(row)->text());
    return items;
}

} // namespace

TEST_F(FailedVisitsInTheWindows, CaptionCountsTheRunsFailedFetchesAndTheReportListsThemBelow) {
    runAndAnswer(ui::MessageAnswer::Yes);
    EXPECT_EQ(window.windowTitle(), file + QStringLiteral(" - 2 fetches failed"));

    ReportWindow* report = window.reportWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(itemsOf(*report), std::vector<QString>{good + QStringLiteral(" (2)")});
    ASSERT_NE(report->lstFailed, nullptr);
    ASSERT_NE(report->failedLabel, nullptr);
    EXPECT_EQ(report->failedLabel->text(), QStringLiteral("Failed visits"));
    // As the command line's report --failed shows them.
    EXPECT_EQ(failedItemsOf(*report),
              (std::vector<QString>{refused + QStringLiteral(" (refused)"),
                                    missing + QStringLiteral(" (status 404)")}));

    ASSERT_TRUE(QTest::qWaitForWindowExposed(report));
    for (const QSize& size : {QSize(700, 500), QSize(300, 213)}) {
        report->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(report->size(), size) << "the window refused the size";
        // QRect::bottom() is top plus height minus 1. Parts that touch therefore differ by 1, and
        // at a height of 500 the last one ends at 499.
        const QRect list = report->lstReport->geometry();
        const QRect label = report->failedLabel->geometry();
        const QRect failed = report->lstFailed->geometry();
        EXPECT_EQ(list.topLeft(), QPoint(0, 0));
        EXPECT_EQ(label.top(), list.bottom() + 1);
        EXPECT_EQ(failed.top(), label.bottom() + 1);
        EXPECT_EQ(failed.bottom(), size.height() - 1);
        for (const QRect& part : {list, label, failed})
            EXPECT_EQ(part.width(), size.width());
        EXPECT_GT(failed.height(), 0);
        EXPECT_GT(list.height(), failed.height());
    }
}

TEST_F(FailedVisitsInTheWindows, RunWithoutFailuresKeepsTheCaptionAsItWas) {
    runAndAnswer(ui::MessageAnswer::No);
    ASSERT_EQ(window.windowTitle(), file + QStringLiteral(" - 2 fetches failed"));
    // Only this link is left to fetch. The caption loses its suffix, so it counts the failures of
    // the latest run, not those stored from earlier ones.
    test::addLinks(file, {{server.qurl("/more.html"), false, 0, test::NeverSearchedText}});
    server.page("/more.html", "<html><body>no match</body></html>");

    runAndAnswer(ui::MessageAnswer::No);
    EXPECT_EQ(window.windowTitle(), file);

    test::addLinks(file, {{closed.qurl("/again.html"), false, 0, test::NeverSearchedText}});
    runAndAnswer(ui::MessageAnswer::No);
    // A single failure takes the singular word "fetch".
    EXPECT_EQ(window.windowTitle(), file + QStringLiteral(" - 1 fetch failed"));
}

TEST_F(FailedVisitsInTheWindows, SearchWithoutFailedVisitsShowsTheReportListAlone) {
    // Removes both causes of failure: the missing page is now served, and the refused link is
    // deleted before the run.
    server.page("/missing.html", "<html><body>here after all</body></html>");
    test::execSql(file, QStringLiteral("DELETE FROM links WHERE URL = '") + refused +
                            QStringLiteral("'"));
    runAndAnswer(ui::MessageAnswer::Yes);
    EXPECT_EQ(window.windowTitle(), file);
    // With visit records present, the absent second list is due to there being no failures, not to
    // there being no records.
    ASSERT_FALSE(test::readVisits(file).empty()) << "the run kept no records";

    ReportWindow* report = window.reportWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->lstFailed, nullptr);
    // The search by object name also rules out a list that was created but not stored in the
    // member.
    EXPECT_EQ(report->findChild<QListWidget*>(QStringLiteral("lstFailed")), nullptr);
    EXPECT_EQ(report->lstReport->geometry(), report->rect());
}
