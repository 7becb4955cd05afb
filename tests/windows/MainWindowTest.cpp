/*
 * Checks the main window from start to quit: which buttons are enabled, what opening and running a
 * search change, and when a report window exists. The program folder's scripted toolkit stands in
 * for the file dialog and the message boxes, so a test sets its answers first, then presses a
 * button, then reads the window and the recorded messages. Opening a search enables Run Search,
 * and a finished run leaves the buttons as they were before it.
 */
#include "windows/MainWindow.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace spindrel;

namespace {

// The states follow the order of buttons(): New, Open, Run, Cancel, Quit. With no search loaded
// that gives true, true, false, false, true.
std::vector<bool> enabledButtons(const MainWindow& window) {
    std::vector<bool> states;
    for (const QPushButton* button : window.buttons())
        states.push_back(button->isEnabled());
    return states;
}

// The folder is declared first so that it is set up before the window and destroyed after it. The
// window starts hidden; click() works all the same, and only tests of keys or visibility show it.
class MainWindowTest : public ::testing::Test {
protected:
    test::ProgramFolder folder;
    MainWindow window;
};

} // namespace

TEST_F(MainWindowTest, StartsWithNoSearchLoaded) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("No search loaded"));
    EXPECT_EQ(enabledButtons(window), (std::vector<bool>{true, true, false, false, true}));
    EXPECT_TRUE(window.searchFile().isEmpty());
    EXPECT_FALSE(window.CancelFlag);
}

TEST_F(MainWindowTest, ButtonsHaveTheirCaptionsAccessKeysAndPlaces) {
    const struct {
        const char* caption;
        // For example, a left edge of 120 twips is 8 pixels, and a width of 1455 twips is 97.
        QRect pixels; // the designed twips at 15 twips per pixel
    } expected[] = {{"&New Search", {8, 64, 97, 25}},
                    {"&Open Search", {112, 64, 97, 25}},
                    {"&Run Search", {216, 64, 97, 25}},
                    {"&Cancel Search", {320, 64, 97, 25}},
                    {"&Quit", {424, 64, 97, 25}}};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(window.buttons()[index]->text(), QString::fromLatin1(expected[index].caption));
        EXPECT_EQ(window.buttons()[index]->geometry(), expected[index].pixels);
        // With no default button, Enter acts only on a button that has the focus.
        EXPECT_FALSE(window.buttons()[index]->isDefault());
        EXPECT_EQ(window.buttons()[index]->font().family(), QStringLiteral("Georgia"));
    }
    EXPECT_EQ(window.size(), QSize(524, 98));
}

TEST_F(MainWindowTest, AccessKeysPressOnlyEnabledButtons) {
    const QString file = folder.file(QStringLiteral("s.mdb"));
    test::makeSearchFile(file, {}, {});
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // An access key presses its button with a short animation, so each check waits for it.
    auto pressAlt = [&](Qt::Key key) {
        QTest::keyClick(window.windowHandle(), key, Qt::AltModifier);
    };

    // Alt+R and Alt+C on disabled buttons do nothing.
    pressAlt(Qt::Key_R);
    pressAlt(Qt::Key_C);
    // Gives a wrongly started press time to finish; checked at once, the expectations below would
    // hold even if a button had reacted.
    QTest::qWait(300);
    EXPECT_TRUE(folder.toolkit().messages().empty());
    EXPECT_FALSE(window.CancelFlag);

    // Alt+O opens the file dialog, which loads the search.
    folder.toolkit().answerOpenFile(file);
    pressAlt(Qt::Key_O);
    // Run Search is enabled only once the file is loaded, so Alt+R must not be sent before the
    // title has changed. The wait ends as soon as it has, or fails after three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == file; }, 3000));

    // Alt+R now runs it and asks the question.
    folder.toolkit().answerMessage(ui::MessageAnswer::No);
    pressAlt(Qt::Key_R);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& messages = folder.toolkit().messages();
            // The list may still be empty on the first polls, and back() needs at least one
            // message.
            return !messages.empty() &&
                   messages.back().text == QStringLiteral("Done - display report?");
        },
        3000));
}

// No search file is made at this path first: opening takes over the path, shows it as the title
// and enables Run Search.
TEST_F(MainWindowTest, OpenSearchLoadsTheChosenFile) {
    const QString file = folder.file(QStringLiteral("chosen.mdb"));
    folder.toolkit().answerOpenFile(file);
    window.openSearchButton->click();
    EXPECT_EQ(window.windowTitle(), file);
    EXPECT_EQ(window.searchFile(), file);
    EXPECT_EQ(enabledButtons(window), (std::vector<bool>{true, true, true, false, true}));
}

TEST_F(MainWindowTest, CancelledOpenSearchChangesNothing) {
    const QString file = folder.file(QStringLiteral("first.mdb"));
    folder.toolkit().answerOpenFile(file);
    window.openSearchButton->click();
    window.openSearchButton->click(); // cancelled: the script has no second answer
    EXPECT_EQ(window.windowTitle(), file);
    EXPECT_EQ(window.searchFile(), file);
    EXPECT_TRUE(window.runSearchButton->isEnabled());
}

TEST_F(MainWindowTest, RunSearchAsksTheQuestionAndNoOpensNoReport) {
    const QString file = folder.file(QStringLiteral("s.mdb"));
    test::makeSearchFile(file, {}, {});
    folder.toolkit().answerOpenFile(file);
    window.openSearchButton->click();
    folder.toolkit().answerMessage(ui::MessageAnswer::No);
    window.runSearchButton->click();

    const auto& messages = folder.toolkit().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Done - display report?"));
    EXPECT_EQ(messages[0].title, QStringLiteral("Spindrel"));
    EXPECT_EQ(messages[0].buttons, ui::MessageButtons::YesNo);
    // Only Yes shows a report, so after No there is no window.
    EXPECT_EQ(window.reportWindow(), nullptr);
    EXPECT_EQ(window.windowTitle(), file);
    EXPECT_EQ(enabledButtons(window), (std::vector<bool>{true, true, true, false, true}));
}

TEST_F(MainWindowTest, QuitEndsTheProgramAndClosesTheReport) {
    const QString file = folder.file(QStringLiteral("s.mdb"));
    test::makeSearchFile(file, {}, {});
    folder.toolkit().answerOpenFile(file);
    window.openSearchButton->click();
    // Shown first, because a window that was never shown would pass the visibility check after
    // Quit.
    window.show();
    window.runSearchButton->click(); // unscripted: Yes shows the report
    ASSERT_NE(window.reportWindow(), nullptr);
    EXPECT_TRUE(window.reportWindow()->isVisible());

    window.quitButton->click();
    // Carries out the pending deletion of the closed report, so that reportWindow() no longer
    // finds it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.reportWindow(), nullptr);
}
