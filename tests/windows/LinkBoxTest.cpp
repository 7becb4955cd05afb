// The box of a link found during a run: OK and Cancel Search, in the Qt toolkit's real box and
// in the scripted toolkit that stands for it in tests.
#include "tests/support/ProgramFolder.h"
#include "windows/QtToolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace spindrel;

namespace {

const QString LinkText = QStringLiteral("http://127.0.0.1/a.html added");

QAbstractButton* cancelSearchOf(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == QStringLiteral("&Cancel Search"))
            return button;
    return nullptr;
}

QMessageBox* shownBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Runs action on the box once it is up and active, from inside its own event loop.
void whenBoxIsUp(std::function<void(QMessageBox&)> action) {
    QTimer::singleShot(0, qApp, [action = std::move(action)] {
        QMessageBox* box = shownBox();
        ASSERT_NE(box, nullptr);
        QApplication::setActiveWindow(box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        action(*box);
    });
}

void press(QMessageBox& box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(box.windowHandle(), key, modifiers);
}

} // namespace

TEST(LinkBox, OffersCancelSearchWithAltCBesideOkWhichStaysTheDefaultAndTheEscape) {
    const auto box = ui::makeMessageBox(LinkText, ui::MessageButtons::OkCancelSearch, {});
    EXPECT_EQ(box->text(), LinkText);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Spindrel"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    ASSERT_EQ(box->buttons().size(), 2);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    QAbstractButton* cancelSearch = cancelSearchOf(*box);
    ASSERT_NE(cancelSearch, nullptr);
    EXPECT_EQ(cancelSearch->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    EXPECT_EQ(box->defaultButton(), ok);
    EXPECT_EQ(box->escapeButton(), ok);
}

TEST(LinkBox, TheOtherBoxesKeepTheirButtons) {
    const auto okBox = ui::makeMessageBox(QStringLiteral("m"), ui::MessageButtons::Ok, {});
    EXPECT_EQ(okBox->buttons().size(), 1);
    EXPECT_NE(okBox->button(QMessageBox::Ok), nullptr);
    const auto question = ui::makeMessageBox(QStringLiteral("q"), ui::MessageButtons::YesNo,
                                             QStringLiteral("Own title"));
    EXPECT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Yes));
    EXPECT_NE(question->button(QMessageBox::No), nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Own title"));
    for (QMessageBox* box : {okBox.get(), question.get()})
        EXPECT_EQ(cancelSearchOf(*box), nullptr);
}

struct Answering {
    const char* name;
    std::function<void(QMessageBox&, ui::QtToolkit&)> act;
    ui::MessageAnswer answer;
};

void PrintTo(const Answering& answering, std::ostream* out) {
    *out << answering.name;
}

class LinkBoxAnswers : public ::testing::TestWithParam<Answering> {};

TEST_P(LinkBoxAnswers, TheShownBoxGivesTheAnswerOfWhatTheUserDid) {
    ui::QtToolkit toolkit;
    bool acted = false;
    whenBoxIsUp([&](QMessageBox& box) {
        EXPECT_EQ(box.text(), LinkText);
        acted = true;
        GetParam().act(box, toolkit);
    });
    EXPECT_EQ(toolkit.messageBox(LinkText, ui::MessageButtons::OkCancelSearch, {}),
              GetParam().answer);
    EXPECT_TRUE(acted);
    EXPECT_EQ(shownBox(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LinkBoxAnswers,
    ::testing::Values(
        Answering{"AltC",
                  [](QMessageBox& box, ui::QtToolkit&) { press(box, Qt::Key_C, Qt::AltModifier); },
                  ui::MessageAnswer::CancelSearch},
        Answering{"ClickOnCancelSearch",
                  [](QMessageBox& box, ui::QtToolkit&) {
                      QTest::mouseClick(cancelSearchOf(box), Qt::LeftButton);
                  },
                  ui::MessageAnswer::CancelSearch},
        Answering{"PressedByTheProgram",
                  [](QMessageBox&, ui::QtToolkit& toolkit) { toolkit.pressCancelSearch(); },
                  ui::MessageAnswer::CancelSearch},
        Answering{"Enter", [](QMessageBox& box, ui::QtToolkit&) { press(box, Qt::Key_Return); },
                  ui::MessageAnswer::Ok},
        Answering{"Escape", [](QMessageBox& box, ui::QtToolkit&) { press(box, Qt::Key_Escape); },
                  ui::MessageAnswer::Ok},
        Answering{"ClickOnOk",
                  [](QMessageBox& box, ui::QtToolkit&) {
                      QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
                  },
                  ui::MessageAnswer::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkBox, WhileItIsUpOtherWindowsTakeNoInputYetNoneIsBlockedFromBeingClosed) {
    ui::QtToolkit toolkit;
    QWidget other;
    auto* button = new QPushButton(QStringLiteral("&Go"), &other);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    bool checked = false;
    whenBoxIsUp([&](QMessageBox& box) {
        // Qt drops the close request of a window that a modal window blocks; none does here.
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::setActiveWindow(&other);
        QTest::keyClick(other.windowHandle(), Qt::Key_G, Qt::AltModifier);
        QTest::qWait(300); // an access key presses its button after a short animation
        EXPECT_EQ(clicks, 0);
        checked = true;
        QApplication::setActiveWindow(&box);
        press(box, Qt::Key_Return);
    });
    EXPECT_EQ(toolkit.messageBox(LinkText, ui::MessageButtons::OkCancelSearch, {}),
              ui::MessageAnswer::Ok);
    EXPECT_TRUE(checked);

    // The plain box stays modal to Qt.
    bool modal = false;
    whenBoxIsUp([&](QMessageBox& box) {
        modal = QGuiApplication::modalWindow() == box.windowHandle();
        press(box, Qt::Key_Return);
    });
    EXPECT_EQ(toolkit.messageBox(QStringLiteral("plain"), ui::MessageButtons::Ok, {}),
              ui::MessageAnswer::Ok);
    EXPECT_TRUE(modal);

    // Once the boxes are gone, the other window takes its clicks again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(LinkBox, CancelSearchPressedWithNoBoxUpAnswersTheNextLinkBoxWithoutShowingIt) {
    ui::QtToolkit toolkit;
    toolkit.pressCancelSearch();
    // A box of another kind in between is shown and answered as ever.
    whenBoxIsUp([](QMessageBox& box) { press(box, Qt::Key_Return); });
    EXPECT_EQ(toolkit.messageBox(QStringLiteral("plain"), ui::MessageButtons::Ok, {}),
              ui::MessageAnswer::Ok);

    // Should the link box be shown after all, it is answered OK, so the call still returns.
    bool shown = false;
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QMessageBox* box = shownBox()) {
            shown = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(0);
    EXPECT_EQ(toolkit.messageBox(LinkText, ui::MessageButtons::OkCancelSearch, {}),
              ui::MessageAnswer::CancelSearch);
    answer.stop();
    EXPECT_FALSE(shown);

    // The press is used up: the next link box is shown again.
    whenBoxIsUp([](QMessageBox& box) { press(box, Qt::Key_Return); });
    EXPECT_EQ(toolkit.messageBox(LinkText, ui::MessageButtons::OkCancelSearch, {}),
              ui::MessageAnswer::Ok);
}

TEST(ScriptedLinkBox, AnswersFromTheScriptAndFromAPressWhileUpOrBeforeOne) {
    test::ProgramFolder folder;
    ui::ScriptedToolkit& tk = folder.toolkit();
    const auto link = ui::MessageButtons::OkCancelSearch;

    // Unscripted, OK; scripted, Cancel Search.
    EXPECT_EQ(tk.messageBox(QStringLiteral("a added"), link, {}), ui::MessageAnswer::Ok);
    tk.answerMessage(ui::MessageAnswer::CancelSearch);
    EXPECT_EQ(tk.messageBox(QStringLiteral("b added"), link, {}), ui::MessageAnswer::CancelSearch);

    // Pressed while the box is up (its message hook runs): that box's answer.
    tk.onMessage([&](const ui::RecordedMessage& message) {
        if (message.text == QStringLiteral("c added"))
            tk.pressCancelSearch();
    });
    EXPECT_EQ(tk.messageBox(QStringLiteral("c added"), link, {}), ui::MessageAnswer::CancelSearch);
    EXPECT_EQ(tk.messageBox(QStringLiteral("d added"), link, {}), ui::MessageAnswer::Ok);
    tk.onMessage({});

    // Pressed with no box up: a question in between is asked as ever, and the next link box
    // is answered without being shown.
    tk.pressCancelSearch();
    EXPECT_EQ(tk.messageBox(QStringLiteral("q"), ui::MessageButtons::YesNo, {}),
              ui::MessageAnswer::Yes);
    EXPECT_EQ(tk.messageBox(QStringLiteral("e added"), link, {}), ui::MessageAnswer::CancelSearch);
    EXPECT_EQ(tk.messageBox(QStringLiteral("f added"), link, {}), ui::MessageAnswer::Ok);

    std::vector<QString> texts;
    for (const ui::RecordedMessage& message : tk.messages())
        texts.push_back(message.text);
    EXPECT_EQ(texts,
              (std::vector<QString>{"a added", "b added", "c added", "d added", "q", "f added"}));
    EXPECT_EQ(tk.messages()[0].buttons, link);
    EXPECT_TRUE(tk.scriptUsedUp());
}
