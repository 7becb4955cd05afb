/*
 * Checks how the main window offers the report at the end of a run and what becomes of the report
 * window afterwards. Each test opens a search, runs it with a scripted Yes or No to the closing
 * question, and then inspects the pointer the main window holds to its report. That pointer is
 * null while no report is open, stays the same while one is open, and is replaced after the report
 * has been closed. Links added to the file between two runs show whether the list was read again.
 */
#include "tests/windows/ReportFixture.h"
#include "windows/MainWindow.h"
#include "windows/ReportWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace spindrel;
using test::itemsOf;
using test::visited;

namespace {

const QString Question = QStringLiteral("Done - display report?");

// Every link is already visited, so a run walks the search without fetching anything and the
// report shows the relevances as prepared.
class ReportFromMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // b.html is stored before a.html but has the higher relevance, so the report has to
        // reorder them; zero.html must not be listed.
        test::makeSearchFile(file,
                             {visited(QStringLiteral("http://host/b.html"), 5),
                              visited(QStringLiteral("http://host/a.html"), 2),
                              visited(QStringLiteral("http://host/zero.html"), 0)},
                             {{QStringLiteral("spider"), 5}});
        window.show();
    }

    // The answer to the file dialog is queued before the click that opens it. A failed ASSERT
    // leaves only this helper, not the test that called it; the same goes for runAndAnswer.
    void openSearch(const QString& path) {
        folder.toolkit().answerOpenFile(path);
        QTest::mouseClick(window.openSearchButton, Qt::LeftButton);
        ASSERT_EQ(window.searchFile(), path);
    }

    void runAndAnswer(ui::MessageAnswer answer) {
        folder.toolkit().answerMessage(answer);
        QTest::mouseClick(window.runSearchButton, Qt::LeftButton);
        // An unused answer would mean that the run never put its question, and the checks that
        // follow would then be about the wrong situation.
        ASSERT_TRUE(folder.toolkit().scriptUsedUp());
    }

    // Returns the texts of the messages recorded so far, in the order they came, without their
    // titles and buttons.
    std::vector<QString> messageTexts() {
        std::vector<QString> texts;
        for (const ui::RecordedMessage& message : folder.toolkit().messages())
            texts.push_back(message.text);
        return texts;
    }

    // Has to stay first: file is initialised from it, and the window is destroyed before it.
    test::ProgramFolder folder;
    QString file = folder.file(QStringLiteral("s.mdb"));
    MainWindow window;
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

    EXPECT_EQ(window.reportWindow(), nullptr);
    EXPECT_EQ(messageTexts(), std::vector<QString>{Question});
}

TEST_F(ReportFromMainWindow, SecondYesWhileOpenBringsTheSameWindowForwardUnchanged) {
    openSearch(file);
    runAndAnswer(ui::MessageAnswer::Yes);
    ReportWindow* first = window.reportWindow();
    ASSERT_NE(first, nullptr);

    // The file now holds a link the open report has not seen. The list must still equal firstList
    // after the second Yes, which shows that the window was brought forward and not loaded anew.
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
    // Closing only posts the deletion of the window; no event loop runs here to carry it out, so
    // the posted event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.reportWindow(), nullptr) << "the close box keeps the window";

    test::addLinks(file, {visited(QStringLiteral("http://host/new.html"), 1)});
    runAndAnswer(ui::MessageAnswer::Yes);

    ReportWindow* second = window.reportWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    // The link added while no report was open is listed, and comes first because 1 is the lowest
    // relevance.
    EXPECT_EQ(itemsOf(*second), (std::vector<QString>{QStringLiteral("http://host/new.html (1)"),
                                                      QStringLiteral("http://host/a.html (2)"),
                                                      QStringLiteral("http://host/b.html (5)")}));
}

TEST_F(ReportFromMainWindow, SearchThatCannotBeOpenedShowsTheReasonAndAnEmptyReport) {
    const QString notASearch = folder.file(QStringLiteral("notes.mdb"));
    {
        // The inner block closes the file, which writes out its buffer, before the bytes are read
        // back for comparison.
        QFile out(notASearch);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a search database\n");
    }
    const QByteArray before = test::bytesOf(notASearch);
    // Opening takes the path without complaint even though the content is no database; the trouble
    // shows only when the search is used.
    openSearch(notASearch);
    runAndAnswer(ui::MessageAnswer::Yes);

    const std::vector<QString> texts = messageTexts();
    ASSERT_FALSE(texts.empty());
    // Only the last message is pinned down, since the run may have had something to say before the
    // report did.
    EXPECT_TRUE(texts.back().startsWith(QStringLiteral("Report: "))) << texts.back().toStdString();
    ReportWindow* report = window.reportWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(report->lstReport->count(), 0);
    // Neither the run nor the report may write to a file that is not a search.
    EXPECT_EQ(test::bytesOf(notASearch), before);
}
