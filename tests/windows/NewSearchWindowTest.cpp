/*
 * Tests the dialog that defines a new search on its own, without the main window around it. The
 * fixture supplies the shown window, helpers that fill in name, URLs and keywords through its
 * controls, and a program folder whose only file at the start is template.mdb. Most checks come in
 * pairs: what the dialog shows or reports, and what it leaves in the folder. The ways of leaving
 * the dialog are kept apart, since Cancel, Esc and Enter hide it, while the close box destroys it.
 */
#include "tests/windows/DefineFixture.h"

#include <QApplication>

using namespace spindrel;
using test::itemsOf;

namespace {

using NewSearchWindow = test::NewSearchFixture;

TEST_F(NewSearchWindow, HasItsCaptionsPlacesDefaultButtonAndFocusOrder) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Define a New Search"));
    EXPECT_EQ(window->size(), QSize(435, 286));
    // A table of the buttons with their expected geometry as x, y, width and height in pixels; at
    // 15 twips per pixel, a width of 169 stands for 2535 twips.
    const struct {
        QWidget* control;
        const char* caption;
        QRect pixels; // the designed twips at 15 twips per pixel
    } expected[] = {
        {window->cmdEnterURL, "Enter URL", {8, 136, 169, 25}},
        {window->cmdEnterKeyword, "Enter Keyword", {208, 136, 177, 25}},
        {window->cmdCancel, "Cancel", {208, 256, 81, 25}},
        {window->cmdSave, "Save", {304, 256, 81, 25}},
    };
    for (const auto& item : expected) {
        SCOPED_TRACE(item.caption);
        const auto* button = qobject_cast<QPushButton*>(item.control);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(item.caption));
        EXPECT_EQ(button->geometry(), item.pixels);
        EXPECT_EQ(button->font().family(), QStringLiteral("Georgia"));
    }
    EXPECT_EQ(window->nameLabel->text(), QStringLiteral("Name for New Search:"));
    EXPECT_EQ(window->entriesLabel->text(),
              QStringLiteral("Enter at least one starting URL and one keyword for the search"));
    EXPECT_EQ(window->bannerPicture->objectName(), QStringLiteral("Image1"));
    // Cancel being the default button is what makes Enter in the name field dismiss the dialog, as
    // a test further down relies on.
    EXPECT_TRUE(window->cmdCancel->isDefault());
    EXPECT_FALSE(window->cmdSave->isDefault());

    // The focus starts in the keyword list, although the name field is what Save checks first; the
    // name field comes last in the tab order.
    EXPECT_EQ(window->focusWidget(), window->lstKeywords);
    std::vector<QWidget*> order;
    QWidget* next = window->lstKeywords;
    // The focus chain is a ring, so the walk ends when it is back at its start. The test comes at
    // the bottom of the loop because at the top it would be true at once and nothing would be
    // collected.
    do {
        // The ring also holds widgets that Tab does not stop at, such as labels; they are stepped
        // over, not counted.
        if (next->focusPolicy() & Qt::TabFocus)
            order.push_back(next);
        next = next->nextInFocusChain();
    } while (next != window->lstKeywords);
    EXPECT_EQ(order, (std::vector<QWidget*>{window->lstKeywords, window->lstURL, window->cmdCancel,
                                            window->cmdSave, window->cmdEnterURL,
                                            window->cmdEnterKeyword, window->txtSearchName}));
}

TEST_F(NewSearchWindow, EnterURLPutsHttpInFrontOfAnythingButHttpOrHttps) {
    const struct {
        const char* typed;
        const char* listed; // nullptr: nothing is added
    } cases[] = {
        {"example.com", "http://example.com"},
        {"HTTP://x", "HTTP://x"},
        {"http://x/a", "http://x/a"},
        {"https://x", "https://x"},
        {"HttpS://x", "HttpS://x"},
        {"ftp://x", "http://ftp://x"},
        {"http:/x", "http://http:/x"},
        {"", nullptr},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.typed);
        const int before = window->lstURL->count();
        addURL(QString::fromLatin1(item.typed));
        if (!item.listed) {
            EXPECT_EQ(window->lstURL->count(), before);
            continue;
        }
        ASSERT_EQ(window->lstURL->count(), before + 1);
        EXPECT_EQ(window->lstURL->item(before)->text(), QString::fromLatin1(item.listed));
    }
    // A cancelled input box (no scripted answer) adds nothing either.
    const int before = window->lstURL->count();
    QTest::mouseClick(window->cmdEnterURL, Qt::LeftButton);
    EXPECT_EQ(window->lstURL->count(), before);
    EXPECT_TRUE(toolkit().messages().empty());
}

TEST_F(NewSearchWindow, SaveChecksTheNameFirstThenTheLists) {
    // The second row shows the order of the checks: with both lists filled, the missing name is
    // still what gets reported. The last two rows show that one filled list is not enough.
    const struct {
        const char* name;
        bool url;
        bool keyword;
        const char* message;
    } cases[] = {
        {"", false, false, "You must enter a search name!"},
        {"", true, true, "You must enter a search name!"},
        {"s", false, false, "You must enter at least one URL and one keyword"},
        {"s", true, false, "You must enter at least one URL and one keyword"},
        {"s", false, true, "You must enter at least one URL and one keyword"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::Message() << item.name << item.url << item.keyword);
        // One window serves all the cases, so the entries of the case before have to go first.
        window->lstURL->clear();
        window->lstKeywords->clear();
        setName(QString::fromLatin1(item.name));
        if (item.url)
            addURL(QStringLiteral("example.com"));
        if (item.keyword)
            addKeyword(QStringLiteral("word"), QStringLiteral("5"));
        // Cleared after the entries are made and right before saving, so that the single message
        // counted below can only come from Save.
        toolkit().clearMessages();
        save();
        ASSERT_EQ(toolkit().messages().size(), 1u);
        EXPECT_EQ(toolkit().messages()[0].text, QString::fromLatin1(item.message));
        EXPECT_EQ(toolkit().messages()[0].title, ui::ProgramName);
        EXPECT_EQ(toolkit().messages()[0].buttons, ui::MessageButtons::Ok);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->savedSearch().isEmpty());
        // A refused save must not leave a half-made search file, so the template is still alone in
        // the folder.
        EXPECT_EQ(test::filesIn(folder.path()), QStringList{QStringLiteral("template.mdb")});
    }
}

TEST_F(NewSearchWindow, ListsShowNoCurrentItemUntilTheUserPicksOne) {
    addURL(QStringLiteral("example.com"));
    addKeyword(QStringLiteral("word"), QStringLiteral("5"));
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (QListWidget* list : {window->lstKeywords, window->lstURL}) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->currentRow(), -1);
        // Sent to the window rather than to the list, so the key reaches whichever widget really
        // has the focus. From no current row, Down must pick row 0 and not skip to row 1.
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(list->currentRow(), 0);
    }
}

TEST_F(NewSearchWindow, EnterInTheNameHidesWithoutSaving) {
    setName(QStringLiteral("pressed"));
    addURL(QStringLiteral("example.com"));
    addKeyword(QStringLiteral("word"), QStringLiteral("5"));
    // Everything Save needs is filled in, so only the choice of default button keeps this key from
    // writing a file.
    QTest::keyClick(window->txtSearchName, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->savedSearch().isEmpty());
    EXPECT_TRUE(toolkit().messages().empty());
    EXPECT_EQ(test::filesIn(folder.path()), QStringList{QStringLiteral("template.mdb")});
}

TEST_F(NewSearchWindow, CancelAndEscHideTheWindowWithItsContents) {
    setName(QStringLiteral("kept"));
    addURL(QStringLiteral("example.com"));
    addKeyword(QStringLiteral("word"), QStringLiteral("4"));
    // Both ways out are tried on the same window, and the contents must survive the two of them in
    // turn.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        window->show();
        if (escape)
            QTest::keyClick(window->lstURL, Qt::Key_Escape);
        else
            QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        // Runs any pending deletion now; a window that was merely waiting to be deleted would
        // otherwise still look kept.
        test::discardClosedWindows();
        ASSERT_FALSE(window.isNull());
        window->show();
        EXPECT_EQ(window->txtSearchName->text(), QStringLiteral("kept"));
        EXPECT_EQ(itemsOf(*window->lstURL),
                  (std::vector<QString>{QStringLiteral("http://example.com")}));
        // A keyword is listed with its importance after a colon, so word at 4 reads word:4.
        EXPECT_EQ(itemsOf(*window->lstKeywords), (std::vector<QString>{QStringLiteral("word:4")}));
    }
    EXPECT_TRUE(window->savedSearch().isEmpty());
    EXPECT_EQ(test::filesIn(folder.path()), QStringList{QStringLiteral("template.mdb")});
}

TEST_F(NewSearchWindow, CloseBoxDiscardsTheWindow) {
    setName(QStringLiteral("gone"));
    window->close();
    test::discardClosedWindows();
    // The fixture's pointer follows the life of the window and turns null once it is deleted,
    // which is the opposite of what Cancel and Esc leave behind.
    EXPECT_TRUE(window.isNull());
}

} // namespace
