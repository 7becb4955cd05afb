#include "tests/support/ProgramFolder.h"
#include "windows/Look.h"
#include "windows/QtToolkit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace spindrel;

TEST(Toolkit, UnscriptedBoxesTakeTheirDefaultsAndRecordTheProgramsName) {
    test::ProgramFolder folder;
    ui::ScriptedToolkit& tk = folder.toolkit();
    EXPECT_EQ(ui::toolkit().messageBox(QStringLiteral("a")), ui::MessageAnswer::Ok);
    EXPECT_EQ(ui::toolkit().messageBox(QStringLiteral("b"), ui::MessageButtons::YesNo),
              ui::MessageAnswer::Yes);
    tk.answerMessage(ui::MessageAnswer::No);
    EXPECT_EQ(ui::toolkit().messageBox(QStringLiteral("c"), ui::MessageButtons::YesNo,
                                       QStringLiteral("Own title")),
              ui::MessageAnswer::No);
    EXPECT_EQ(ui::toolkit().inputBox(QStringLiteral("p"), QStringLiteral("t")), QString());
    ASSERT_EQ(tk.messages().size(), 3u);
    EXPECT_EQ(tk.messages()[0].title, QStringLiteral("Spindrel"));
    EXPECT_EQ(tk.messages()[2].title, QStringLiteral("Own title"));
    EXPECT_EQ(tk.messages()[1].buttons, ui::MessageButtons::YesNo);
}

TEST(Toolkit, ModalActionRunsInsideTheShowingAndTheWindowEndsHidden) {
    test::ProgramFolder folder;
    QWidget window;
    bool sawVisible = false;
    folder.toolkit().actInModal([&](QWidget& shown) { sawVisible = shown.isVisible(); });
    ui::toolkit().showModal(window);
    EXPECT_TRUE(sawVisible);
    EXPECT_FALSE(window.isVisible());
}

TEST(Look, BannerIsTheCompiledInGifOf420By44Pixels) {
    test::ProgramFolder folder;
    QWidget window;
    QLabel* banner = ui::makeBanner(window, 840, 120, 6300, 660);
    EXPECT_EQ(banner->objectName(), QStringLiteral("Image1"));
    const QImage picture(QStringLiteral(":/spindrel/banner.gif"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(420, 44));
    EXPECT_EQ(banner->pixmap().size(), QSize(420, 44));
}

TEST(Look, TwipsBecomePixelsAtFifteenPerPixelAt96Dpi) {
    test::ProgramFolder folder;
    QWidget widget;
    // The offscreen screen reports 96 DPI, so the designed layout maps one to one.
    ui::placeInTwips(widget, 120, 960, 1455, 375);
    EXPECT_EQ(widget.geometry(), QRect(8, 64, 97, 25));
    EXPECT_EQ(ui::windowBackground(), QColor(0xFF, 0xE0, 0xC0));
}

TEST(QtToolkit, ShowModalReturnsWhenTheWindowIsHiddenOrDiscarded) {
    ui::QtToolkit toolkit;
    QWidget kept;
    QTimer::singleShot(50, &kept, [&] { kept.hide(); });
    toolkit.showModal(kept);
    EXPECT_FALSE(kept.isVisible());

    QPointer<QWidget> discarded = new QWidget;
    discarded->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(50, discarded.data(), [&] { discarded->close(); });
    toolkit.showModal(*discarded);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(discarded.isNull());
}

namespace {

// Counts the events posted to it as they are handled.
class EventCounter : public QObject {
public:
    static inline const QEvent::Type Posted = static_cast<QEvent::Type>(QEvent::User + 16);
    int handled = 0;

    void post() { QCoreApplication::postEvent(this, new QEvent(Posted)); }

protected:
    bool event(QEvent* event) override {
        if (event->type() != Posted)
            return QObject::event(event);
        ++handled;
        return true;
    }
};

} // namespace

TEST(QtToolkit, PumpHandlesPendingEventsAtMostOnceEveryFourMilliseconds) {
    // The program's toolkit, on a clock that moves only when the test says.
    qint64 now = 1000;
    ui::QtToolkit toolkit([&] { return now; });
    EventCounter target;
    struct Step {
        qint64 advanceMs;
        bool post;
        int handledAfter;
    };
    const Step steps[] = {
        {0, true, 1},  // the first pump handles what is pending
        {0, true, 1},  // called again at once: it waits
        {3, false, 1}, // 3 ms after the last real pump: still waiting
        {1, false, 2}, // 4 ms after it (the skipped pumps do not count): handled
        {1, true, 2},  // 1 ms after that real pump: waits
        {3, true, 4},  // 4 ms after it: both pending events in one pump
        {100, true, 5},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        now += steps[i].advanceMs;
        if (steps[i].post)
            target.post();
        toolkit.pumpEvents();
        EXPECT_EQ(target.handled, steps[i].handledAfter) << "step " << i;
    }
}
