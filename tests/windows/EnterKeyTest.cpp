// Enter and the keypad's Enter press the focused button in every window with buttons; with no
// button focused, a window's default button takes Enter. Keys go to the active window as a
// user types them, and reach whichever control has the focus.
#include "store/Globals.h"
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
    friend void PrintTo(const EnterKey& key, std::ostream* out) { *out << key.name; }
};

const EnterKey EnterKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                              {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}};

// Makes window the active window, as a user's click on it does.
void activate(QWidget& window) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Activates window, gives the focus to each of focus in turn (none: the focus stays where the
// window put it), and presses the key.
void press(QWidget& window, const EnterKey& key, const std::vector<QWidget*>& focus = {}) {
    activate(window);
    for (QWidget* control : focus) {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
    }
    QTest::keyClick(window.windowHandle(), key.key, key.modifiers);
    QCoreApplication::processEvents();
}

class Enter : public ::testing::TestWithParam<EnterKey> {
protected:
    ui::ScriptedToolkit& toolkit() { return folder.toolkit(); }

    test::ProgramFolder folder;
};

TEST_P(Enter, PressesTheFocusedButtonOfTheMainWindow) {
    const QString file = folder.file(QStringLiteral("s.mdb"));
    test::makeSearchFile(file, {}, {});
    struct Case {
        const char* name;
        int button; // the focused one; -1: the focus the window gives at start
        std::function<void(frmMain&)> arrange;
        std::function<void(frmMain&)> check;
    } cases[] = {
        {"NewSearchHasTheFocusAtStart", -1,
         [&](frmMain& window) {
             activate(window);
             EXPECT_EQ(QApplication::focusWidget(), window.Command1[0]);
             toolkit().actInModal(
                 [](QWidget& shown) { EXPECT_EQ(typeid(shown), typeid(frmNewSearch)); });
         },
         [&](frmMain&) { EXPECT_EQ(toolkit().modalCount(), 1); }},
        {"OpenSearch", 1, [&](frmMain&) { toolkit().answerOpenFile(file); },
         [&](frmMain& window) { EXPECT_EQ(window.windowTitle(), file); }},
        {"RunSearch", 2,
         [&](frmMain& window) {
             toolkit().answerOpenFile(file);
             window.Command1[1]->click();
             toolkit().answerMessage(ui::MessageAnswer::No);
         },
         [&](frmMain&) {
             ASSERT_EQ(toolkit().messages().size(), 1u);
             EXPECT_EQ(toolkit().messages()[0].text, QStringLiteral("Done - display report?"));
         }},
        {"Quit", 4, [](frmMain&) {}, [](frmMain& window) { EXPECT_FALSE(window.isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit().clearMessages();
        frmMain window;
        window.show();
        c.arrange(window);
        if (c.button < 0)
            press(window, GetParam());
        else
            press(window, GetParam(), {window.Command1[c.button]});
        c.check(window);
        EXPECT_TRUE(toolkit().scriptUsedUp());
    }
}

TEST_P(Enter, PressesCancelSearchFocusedDuringARun) {
    const QString file = folder.file(QStringLiteral("s.mdb"));
    std::vector<test::LinkRow> links;
    for (int i = 0; i < 5; ++i)
        links.push_back({QStringLiteral("http://127.0.0.1:9/page%1.html").arg(i), true, 0,
                         test::NeverSearchedText});
    test::makeSearchFile(file, links, {{QStringLiteral("kw"), 5}});
    frmMain window;
    window.show();
    toolkit().answerOpenFile(file);
    window.Command1[1]->click();
    bool pressed = false;
    toolkit().onPump([&](long) {
        if (pressed || !window.running())
            return;
        pressed = true;
        press(window, GetParam(), {window.Command1[3]});
    });
    toolkit().answerMessage(ui::MessageAnswer::No);
    window.Command1[2]->click();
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
        std::function<std::vector<QWidget*>(frmNewSearch&)> focus;
        std::function<void(frmNewSearch&)> check;
    } cases[] = {
        {"Save", [](frmNewSearch& w) -> std::vector<QWidget*> { return {w.cmdSave}; },
         [&](frmNewSearch& w) {
             ASSERT_EQ(toolkit().messages().size(), 1u);
             EXPECT_EQ(toolkit().messages()[0].text,
                       QStringLiteral("You must enter a search name!"));
             EXPECT_TRUE(w.isVisible());
         }},
        {"EnterURL",
         [&](frmNewSearch& w) -> std::vector<QWidget*> {
             toolkit().answerInput(QStringLiteral("spider.test"));
             return {w.cmdEnterURL};
         },
         [](frmNewSearch& w) {
             EXPECT_EQ(itemsOf(*w.lstURL),
                       (std::vector<QString>{QStringLiteral("http://spider.test")}));
             EXPECT_TRUE(w.isVisible());
         }},
        {"EnterKeyword",
         [&](frmNewSearch& w) -> std::vector<QWidget*> {
             toolkit().actInModal([](QWidget& shown) {
                 test::typeKeyword(shown, QStringLiteral("silk"), QStringLiteral("7"));
             });
             return {w.cmdEnterKeyword};
         },
         [](frmNewSearch& w) {
             EXPECT_EQ(itemsOf(*w.lstKeywords), (std::vector<QString>{QStringLiteral("silk:7")}));
             EXPECT_TRUE(w.isVisible());
         }},
        {"Cancel", [](frmNewSearch& w) -> std::vector<QWidget*> { return {w.cmdCancel}; },
         [](frmNewSearch& w) { EXPECT_FALSE(w.isVisible()); }},
        {"NoButtonFocusedPressesCancel",
         [](frmNewSearch& w) -> std::vector<QWidget*> { return {w.lstURL}; },
         [](frmNewSearch& w) { EXPECT_FALSE(w.isVisible()); }},
        {"CancelAgainOnceTheFocusLeftSave",
         [](frmNewSearch& w) -> std::vector<QWidget*> {
             return {w.cmdSave, w.txtSearchName};
         },
         [&](frmNewSearch& w) {
             EXPECT_FALSE(w.isVisible());
             EXPECT_TRUE(toolkit().messages().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit().clearMessages();
        const auto window = std::make_unique<frmNewSearch>();
        window->show();
        press(*window, GetParam(), c.focus(*window));
        c.check(*window);
        EXPECT_TRUE(toolkit().scriptUsedUp());
        EXPECT_TRUE(Globals::SearchFile.isEmpty());
    }
}

TEST_P(Enter, PressesTheFocusedButtonOfTheKeywordWindowElseOk) {
    struct Case {
        const char* name;
        std::function<std::vector<QWidget*>(frmkeyword&)> focus;
        std::vector<QString> entries; // of the new-search window afterwards
    } cases[] = {
        {"Cancel", [](frmkeyword& w) -> std::vector<QWidget*> { return {w.Command1}; }, {}},
        {"Ok", [](frmkeyword& w) -> std::vector<QWidget*> { return {w.Command2}; }, {"word:5"}},
        {"NoButtonFocusedPressesOk",
         [](frmkeyword& w) -> std::vector<QWidget*> { return {w.txtPriority}; },
         {"word:5"}},
        {"OkAgainOnceTheFocusLeftCancel",
         [](frmkeyword& w) -> std::vector<QWidget*> {
             return {w.Command1, w.txtkeyword};
         },
         {"word:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = std::make_unique<frmNewSearch>();
        window->show();
        bool hidden = false;
        toolkit().actInModal([&](QWidget& shown) {
            auto& dialog = dynamic_cast<frmkeyword&>(shown);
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

INSTANTIATE_TEST_SUITE_P(Keys, Enter, ::testing::ValuesIn(EnterKeys),
                         ::testing::PrintToStringParamName());

} // namespace
