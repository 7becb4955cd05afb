/*
 * Drives the keyword window as a user would, through the Enter Keyword button of a shown
 * new-search window, and checks what reaches the keyword list. A test scripts an action, the click
 * opens the window modally, and the action types and presses inside that showing; afterwards the
 * test reads the entries, each written as keyword, colon, priority. One keyword window serves
 * several showings and starts each of them afresh, until its close box discards it.
 */
#include "tests/windows/DefineFixture.h"

#include <QPointer>

using namespace spindrel;
using test::itemsOf;

namespace {

class KeywordWindow : public test::NewSearchFixture {
protected:
    // Shows the keyword window through Enter Keyword and runs action inside the showing.
    void inKeywordWindow(std::function<void(KeywordDialog&)> action) {
        // The action must be scripted before the click, which returns only when the showing is
        // over. For the same reason an action may refer to locals of its test. The cast throws if
        // some other window is shown.
        toolkit().actInModal(
            [action](QWidget& dialog) { action(dynamic_cast<KeywordDialog&>(dialog)); });
        QTest::mouseClick(window->cmdEnterKeyword, Qt::LeftButton);
    }
};

// The number read from the text decides, yet the text itself is kept: "7abc" counts as 7 and stays
// "7abc", "&HA" is hexadecimal 10 and stays, while "&HB" is 11 and becomes 5. Text without a
// number, and values too large to represent, become 5 too.
TEST_F(KeywordWindow, KeepsPrioritiesFromOneToTenAndMakesTheRestFive) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"1", "1"},       {"10", "10"},   {"0", "5"},     {"11", "5"},    {"-1", "5"},
        {"0.99", "5"},    {"10.01", "5"}, {"", "5"},      {"abc", "5"},   {"7.5", "7.5"},
        {"7abc", "7abc"}, {"1 0", "1 0"}, {"&HA", "&HA"}, {"1e999", "5"}, {"-1e999", "5"},
        {"&HB", "5"},     {"1e1", "1e1"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.typed);
        const QString typed = QString::fromLatin1(item.typed);
        QString shownPriority;
        inKeywordWindow([&](KeywordDialog& dialog) {
            QTest::keyClicks(dialog.txtkeyword, QStringLiteral("word"));
            // The box starts with 5, so without clearing it the typed text would be added to that
            // digit.
            dialog.txtPriority->clear();
            QTest::keyClicks(dialog.txtPriority, typed);
            QTest::mouseClick(dialog.okButton, Qt::LeftButton);
            // Read after OK, since OK writes a replaced priority back into the box as well as into
            // the entry.
            shownPriority = dialog.txtPriority->text();
            EXPECT_FALSE(dialog.isVisible());
        });
        EXPECT_EQ(shownPriority, QString::fromLatin1(item.kept));
        // With an empty list the row below would be -1, for which item() returns null.
        ASSERT_GT(window->lstKeywords->count(), 0);
        EXPECT_EQ(window->lstKeywords->item(window->lstKeywords->count() - 1)->text(),
                  QStringLiteral("word:") + QString::fromLatin1(item.kept));
    }
    // Equal entries are not merged: ten of the seventeen cases give "word:5", and each has its own
    // row.
    EXPECT_EQ(window->lstKeywords->count(), static_cast<int>(std::size(cases)));
    EXPECT_TRUE(toolkit().messages().empty());
}

// The priority 42 is out of range but stays 42, so the missing keyword is refused before the
// priority is touched.
TEST_F(KeywordWindow, EmptyKeywordIsRefusedAndLeavesBothBoxesAsTheyAre) {
    inKeywordWindow([&](KeywordDialog& dialog) {
        dialog.txtPriority->clear();
        QTest::keyClicks(dialog.txtPriority, QStringLiteral("42"));
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.txtPriority->text(), QStringLiteral("42"));
        EXPECT_EQ(dialog.txtkeyword->text(), QString());
    });
    ASSERT_EQ(toolkit().messages().size(), 1u);
    EXPECT_EQ(toolkit().messages()[0].text, QStringLiteral("You must enter a keyword"));
    EXPECT_EQ(toolkit().messages()[0].title, ui::ProgramName);
    EXPECT_EQ(toolkit().messages()[0].buttons, ui::MessageButtons::Ok);
    EXPECT_EQ(window->lstKeywords->count(), 0);
}

// Two blanks count as a keyword. Since a keyword may hold colons, only the last colon of an entry
// marks where the priority begins, as in "Key:Word:9".
TEST_F(KeywordWindow, KeywordIsTakenAsTypedColonsAndBlanksIncluded) {
    addKeyword(QStringLiteral("  "), QStringLiteral("3"));
    addKeyword(QStringLiteral("Key:Word"), QStringLiteral("9"));
    EXPECT_EQ(itemsOf(*window->lstKeywords),
              (std::vector<QString>{QStringLiteral("  :3"), QStringLiteral("Key:Word:9")}));
}

TEST_F(KeywordWindow, CancelEscAndTheCloseBoxAppendNothing) {
    inKeywordWindow([](KeywordDialog& dialog) {
        QTest::keyClicks(dialog.txtkeyword, QStringLiteral("cancelled"));
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    });
    // A QPointer turns null when its window is destroyed, which tells a hidden window from a
    // discarded one further down.
    QPointer<KeywordDialog> first = window->keywordWindow();
    inKeywordWindow([](KeywordDialog& dialog) {
        QTest::keyClicks(dialog.txtkeyword, QStringLiteral("escaped"));
        QTest::keyClick(dialog.txtkeyword, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    test::discardClosedWindows();
    // Esc only hides: the same window serves the next showing.
    EXPECT_EQ(window->keywordWindow(), first.data());
    inKeywordWindow([](KeywordDialog& dialog) {
        QTest::keyClicks(dialog.txtkeyword, QStringLiteral("closed"));
        dialog.close();
    });
    // Closing only schedules the deletion; until it is carried out here, first would still point
    // to the window.
    test::discardClosedWindows();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window->lstKeywords->count(), 0);

    // A discarded keyword window is made anew by the next Enter Keyword.
    addKeyword(QStringLiteral("after"), QStringLiteral("2"));
    EXPECT_NE(window->keywordWindow(), nullptr);
    EXPECT_EQ(itemsOf(*window->lstKeywords), (std::vector<QString>{QStringLiteral("after:2")}));
}

// Leaves one showing by Cancel with altered boxes and focus, and the next by OK, so that the third
// shows whether anything carries over.
TEST_F(KeywordWindow, EachShowingStartsEmptyWithFiveAndTheFocusInTheKeyword) {
    inKeywordWindow([](KeywordDialog& dialog) {
        QTest::keyClicks(dialog.txtkeyword, QStringLiteral("left"));
        dialog.txtPriority->setText(QStringLiteral("8"));
        dialog.cancelButton->setFocus();
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    });
    addKeyword(QStringLiteral("kept"), QStringLiteral("8"));
    bool checked = false;
    inKeywordWindow([&](KeywordDialog& dialog) {
        EXPECT_EQ(dialog.txtkeyword->text(), QString());
        EXPECT_EQ(dialog.txtPriority->text(), QStringLiteral("5"));
        // This asks the dialog for its own focus control, which does not depend on the dialog
        // being the active window.
        EXPECT_EQ(dialog.focusWidget(), dialog.txtkeyword);
        checked = true;
    });
    // Without this, the test would pass even if the action and its checks never ran.
    EXPECT_TRUE(checked);
    EXPECT_EQ(itemsOf(*window->lstKeywords), (std::vector<QString>{QStringLiteral("kept:8")}));
}

TEST_F(KeywordWindow, EnterPressesOkAndTheDefaultPriorityIsFive) {
    inKeywordWindow([](KeywordDialog& dialog) {
        QTest::keyClicks(dialog.txtkeyword, QStringLiteral("entered"));
        // A line edit passes Return on to its dialog, which clicks the default button.
        QTest::keyClick(dialog.txtkeyword, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(itemsOf(*window->lstKeywords), (std::vector<QString>{QStringLiteral("entered:5")}));
}

TEST_F(KeywordWindow, HasItsCaptionButtonsAndFocusOrder) {
    inKeywordWindow([](KeywordDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter a keyword"));
        EXPECT_EQ(dialog.size(), QSize(436, 256));
        EXPECT_EQ(dialog.okButton->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.cancelButton->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(dialog.okButton->isDefault());
        EXPECT_EQ(dialog.okButton->geometry(), QRect(112, 224, 89, 25));
        EXPECT_EQ(dialog.okButton->font().family(), QStringLiteral("Georgia"));
        EXPECT_EQ(dialog.bannerPicture->objectName(), QStringLiteral("Image1"));
        std::vector<QWidget*> order;
        // The focus chain is a ring through all the widgets of the window, so the walk ends when
        // it is back at its start. Widgets that Tab skips, such as labels, are left out of the
        // order.
        QWidget* next = dialog.txtkeyword;
        do {
            if (next->focusPolicy() & Qt::TabFocus)
                order.push_back(next);
            next = next->nextInFocusChain();
        } while (next != dialog.txtkeyword);
        EXPECT_EQ(order, (std::vector<QWidget*>{dialog.txtkeyword, dialog.txtPriority,
                                                dialog.cancelButton, dialog.okButton}));
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    });
}

} // namespace
