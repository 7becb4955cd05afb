// Enter and the keypad's Enter press the focused button in every window with buttons; with no
// button focused, a window's default button takes Enter. Keys go to the active window as a
// user types them, and reach whichever control has the focus.
#include "tests/windows/DefineFixture.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QWindow>

#include <functional>
#include <memory>
#include <ostream>
#include <typeinfo>

using namespace spindrel;
using test::itemsOf;

namespace {

struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // PrintToStringParamName at the end of this file names each test after this output, so a name
    // may hold only letters, digits and underscores, and two keys must not share one.
    friend void PrintTo(const EnterKey& key, std::ostream* out) { *out << key.name; }
};

// Qt gives the keypad's Enter a key code of its own and marks it with KeypadModifier, so a window
// that handles only one of the two rows fails the other.
const EnterKey EnterKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                              {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}};

// Makes window the active window, as a user's click on it does.
void activate(QWidget& window) {
    QApplication::setActiveWindow(&window);
    // A failed ASSERT returns from this helper only; the caller still goes on to its next
    // statement.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Activates window, gives the focus to each of focus in turn (none: the focus stays where the
// window put it), and presses the key.
void press(QWidget& window, const EnterKey& key, const std::vector<QWidget*>& focus = {}) {
    activate(window);
    for (QWidget* control : focus) {
        // QApplication::focusWidget() reports a control only while its window is active, so
        // activate() has to come first. A disabled control does not take the focus and fails the
        // check below.
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
    }
    QTest::keyClick(window.windowHandle(), key.key, key.modifiers);
    // Handles what the key press has posted before the caller looks at the result.
    QCoreApplication::processEvents();
}

class Enter : public ::testing::TestWithParam<EnterKey> {
protected:
    ui::ScriptedToolkit& toolkit() { return folder.toolkit(); }

    // Outlives the windows, which the tests create as locals, so the toolkit is still there while
    // they are destroyed.
    test::ProgramFolder folder;
};

// Each case presses Enter in a main window of its own. Index 3, Cancel Search, has no case because
// that button is disabled outside a run; the next test presses it during one.
TEST_P(Enter, PressesTheFocusedButtonOfTheMainWindow) {
    const QString file = folder.file(QStringLiteral("s.mdb"));
    test::makeSearchFile(file, {}, {});
    struct Case {
        const char* name;
        int button; // the focused one; -1: the focus the window gives at start
        // Runs once the window is shown and before the key, to script the answers that the press
        // will use up.
        std::function<void(MainWindow&)> arrange;
        std::function<void(MainWindow&)> check;
    } cases[] = {
        {"NewSearchHasTheFocusAtStart", -1,
         [&](MainWindow& window) {
             // The focus at start can be read only in an active window, so this case activates it
             // ahead of press().
             activate(window);
             EXPECT_EQ(QApplication::focusWidget(), window.newSearchButton);
             toolkit().actInModal(
                 [](QWidget& shown) { EXPECT_EQ(typeid(shown), typeid(NewSearchDialog)); });
         },
         [&](MainWindow&) { EXPECT_EQ(toolkit().modalCount(), 1); }},
        {"OpenSearch", 1, [&](MainWindow&) { toolkit().answerOpenFile(file); },
         [&](MainWindow& window) { EXPECT_EQ(window.windowTitle(), file); }},
        {"RunSearch", 2,
         [&](MainWindow& window) {
             // Run Search is disabled until a search is loaded and could not take the focus, so
             // the file is opened first. That click uses up the file answer and leaves No for the
             // question after the run.
             toolkit().answerOpenFile(file);
             window.openSearchButton->click();
             toolkit().answerMessage(ui::MessageAnswer::No);
         },
         [&](MainWindow&) {
             ASSERT_EQ(toolkit().messages().size(), 1u);
             EXPECT_EQ(toolkit().messages()[0].text, QStringLiteral("Done - display report?"));
         }},
        {"Quit", 4, [](MainWindow&) {},
         [](MainWindow& window) { EXPECT_FALSE(window.isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One toolkit serves all the cases, so a message left from an earlier case would upset the
        // count of one in RunSearch.
        toolkit().clearMessages();
        MainWindow window;
        window.show();
        c.arrange(window);
        if (c.button < 0)
            press(window, GetParam());
        else
            press(window, GetParam(), {window.buttons()[c.button]});
        c.check(window);
        // An answer left over shows that the key missed its button: in OpenSearch the chosen file
        // would still be waiting.
        EXPECT_TRUE(toolkit().scriptUsedUp());
    }
}

// Five links wait when the run starts. Cancel Search is pressed from inside the run, which then
// ends with one link visited and four untouched.
TEST_P(Enter, PressesCancelSearchFocusedDuringARun) {
    const QString file = folder.file(QStringLiteral("s.mdb"));
    std::vector<test::LinkRow> links;
    for (int i = 0; i < 5; ++i)
        links.push_back({QStringLiteral("http://127.0.0.1:9/page%1.html").arg(i), true, 0,
                         test::NeverSearchedText});
    test::makeSearchFile(file, links, {{QStringLiteral("kw"), 5}});
    MainWindow window;
    window.show();
    toolkit().answerOpenFile(file);
    window.openSearchButton->click();
    bool pressed = false;
    // The click on Run Search below returns only when the run is over, so the press has to come
    // from this hook, inside the run.
    toolkit().onPump([&](long) {
        if (pressed || !window.running())
            return;
        // Set before press(), so that a nested call of the hook while the press is being handled
        // returns at once.
        pressed = true;
        press(window, GetParam(), {window.cancelSearchButton});
    });
    toolkit().answerMessage(ui::MessageAnswer::No);
    window.runSearchButton->click();
    // The hook refers to locals of this test, and the toolkit outlives them, so it is taken out
    // here.
    toolkit().onPump({});

    EXPECT_TRUE(pressed);
    int visited = 0;
    for (const test::LinkRow& row : test::readLinks(file))
        visited += row.searched != test::NeverSearchedText;
    EXPECT_EQ(visited, 1);
    EXPECT_FALSE(window.CancelFlag);
}

TEST_P(Enter, PressesTheFocusedButtonOfTheNewSearchWindowElseCancel) {
    struct Case {
        const char* name;
        // Called while the arguments of press() are evaluated, so any answer it scripts is in
        // place before the key goes out.
        std::function<std::vector<QWidget*>(NewSearchDialog&)> focus;
        std::function<void(NewSearchDialog&)> check;
    } cases[] = {
        {"Save", [](NewSearchDialog& w) -> std::vector<QWidget*> { return {w.cmdSave}; },
         [&](NewSearchDialog& w) {
             ASSERT_EQ(toolkit().messages().size(), 1u);
             EXPECT_EQ(toolkit().messages()[0].text,
                       QStringLiteral("You must enter a search name!"));
             EXPECT_TRUE(w.isVisible());
         }},
        {"EnterURL",
         [&](NewSearchDialog& w) -> std::vector<QWidget*> {
             toolkit().answerInput(QStringLiteral("spider.test"));
             return {w.cmdEnterURL};
         },
         [](NewSearchDialog& w) {
             EXPECT_EQ(itemsOf(*w.lstURL),
                       (std::vector<QString>{QStringLiteral("http://spider.test")}));
             EXPECT_TRUE(w.isVisible());
         }},
        {"EnterKeyword",
         [&](NewSearchDialog& w) -> std::vector<QWidget*> {
             toolkit().actInModal([](QWidget& shown) {
                 test::typeKeyword(shown, QStringLiteral("silk"), QStringLiteral("7"));
             });
             return {w.cmdEnterKeyword};
         },
         [](NewSearchDialog& w) {
             EXPECT_EQ(itemsOf(*w.lstKeywords), (std::vector<QString>{QStringLiteral("silk:7")}));
             EXPECT_TRUE(w.isVisible());
         }},
        {"Cancel", [](NewSearchDialog& w) -> std::vector<QWidget*> { return {w.cmdCancel}; },
         [](NewSearchDialog& w) { EXPECT_FALSE(w.isVisible()); }},
        {"NoButtonFocusedPressesCancel",
         [](NewSearchDialog& w) -> std::vector<QWidget*> { return {w.lstURL}; },
         [](NewSearchDialog& w) { EXPECT_FALSE(w.isVisible()); }},
        {"CancelAgainOnceTheFocusLeftSave",
         [](NewSearchDialog& w) -> std::vector<QWidget*> {
             // Save takes Enter only while it has the focus. Once the focus moves on to the text
             // box, Cancel is the default again: the window closes, and Save's complaint about the
             // missing name does not appear.
             return {w.cmdSave, w.txtSearchName};
         },
         [&](NewSearchDialog& w) {
             EXPECT_FALSE(w.isVisible());
             EXPECT_TRUE(toolkit().messages().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the message from the Save case would still be there when the last case
        // expects none.
        toolkit().clearMessages();
        // The window is read after Cancel has closed it, by check and savedSearch(), so the test
        // keeps ownership until the end of the case.
        const auto window = std::make_unique<NewSearchDialog>();
        window->show();
        press(*window, GetParam(), c.focus(*window));
        c.check(*window);
        EXPECT_TRUE(toolkit().scriptUsedUp());
        EXPECT_TRUE(window->savedSearch().isEmpty());
    }
}

// Only the keyword is typed, so an entry gets the initial priority: "word" becomes "word:5".
// Cancel leaves the list empty.
TEST_P(Enter, PressesTheFocusedButtonOfTheKeywordWindowElseOk) {
    struct Case {
        const char* name;
        std::function<std::vector<QWidget*>(KeywordDialog&)> focus;
        std::vector<QString> entries; // of the new-search window afterwards
    } cases[] = {
        {"Cancel", [](KeywordDialog& w) -> std::vector<QWidget*> { return {w.cancelButton}; }, {}},
        {"Ok", [](KeywordDialog& w) -> std::vector<QWidget*> { return {w.okButton}; }, {"word:5"}},
        {"NoButtonFocusedPressesOk",
         [](KeywordDialog& w) -> std::vector<QWidget*> { return {w.txtPriority}; },
         {"word:5"}},
        {"OkAgainOnceTheFocusLeftCancel",
         [](KeywordDialog& w) -> std::vector<QWidget*> {
             return {w.cancelButton, w.txtkeyword};
         },
         {"word:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = std::make_unique<NewSearchDialog>();
        window->show();
        // Starts false and is set inside the showing, so the check after the click also fails if
        // the action never ran.
        bool hidden = false;
        toolkit().actInModal([&](QWidget& shown) {
            auto& dialog = dynamic_cast<KeywordDialog&>(shown);
            QTest::keyClicks(dialog.txtkeyword, QStringLiteral("word"));
            press(dialog, GetParam(), c.focus(dialog));
            hidden = !dialog.isVisible();
        });
        window->cmdEnterKeyword->click();
        EXPECT_TRUE(hidden);
        EXPECT_EQ(itemsOf(*window->lstKeywords), c.entries);
        EXPECT_TRUE(toolkit().messages().empty());
    }
}

// Runs each of the four tests above once per key, eight in all, with Return or KeypadEnter at the
// end of the name.
INSTANTIATE_TEST_SUITE_P(Keys, Enter, ::testing::ValuesIn(EnterKeys),
                         ::testing::PrintToStringParamName());

} // namespace
