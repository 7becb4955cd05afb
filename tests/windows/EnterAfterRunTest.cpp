// Enter pressed again and again after a run, as a user does who waits for the next box: New
// Search opens the new-search window as it was saved, with Save focused; Save asks whether to
// overwrite the search; that question must not take Enter as Yes. Real windows, real message
// boxes and real modal showing, the keys sent to the active window.
#include "tests/support/LoopbackServer.h"
#include "tests/windows/DefineFixture.h"
#include "windows/MainWindow.h"
#include "windows/QtToolkit.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

using namespace spindrel;

namespace {

// The toolkit of the running program, in the test's program folder.
class QtToolkitIn : public ui::QtToolkit {
public:
    explicit QtToolkitIn(QString folder) : folder_(std::move(folder)) {}
    QString programFolder() const override { return folder_; }

private:
    QString folder_;
};

// The window that takes the keys now: the modal one that is up, else the main window.
QWidget& activeOne(QWidget& mainWindow) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? *modal : mainWindow;
}

// Presses Enter in the active window presses times. A press that opens a modal window returns
// only once that window closes, so each next press is made from the event loop that is idle
// after the last one: inside the window the press opened, or in the loop that a closed window
// went back to. before(n, window) runs ahead of press n into window; after the last press,
// done runs once no modal window is left up.
class EnterPresser {
public:
    EnterPresser(QWidget& mainWindow, int presses, std::function<void(int, QWidget&)> before,
                 std::function<void()> done)
        : main_(mainWindow), presses_(presses), before_(std::move(before)), done_(std::move(done)) {
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &context_, [this] {
                             if (std::exchange(awaitingIdle_, false))
                                 QTimer::singleShot(0, &context_, [this] { step(); });
                         });
    }

    // The first press is made once the caller's event loop is idle.
    void start() { awaitingIdle_ = true; }

private:
    void step() {
        if (pressed_ == presses_) {
            // The presses are over; whatever they left open is closed.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                awaitingIdle_ = true;
                modal->hide();
                return;
            }
            done_();
            return;
        }
        QWidget& target = activeOne(main_);
        QApplication::setActiveWindow(&target);
        if (!QTest::qWaitForWindowActive(&target)) {
            ADD_FAILURE() << "the window for press " << pressed_ + 1 << " never became active";
            pressed_ = presses_;
            awaitingIdle_ = true;
            return;
        }
        before_(++pressed_, target);
        awaitingIdle_ = true;
        QTest::keyClick(target.windowHandle(), Qt::Key_Return);
    }

    QWidget& main_;
    int presses_;
    int pressed_ = 0;
    std::function<void(int, QWidget&)> before_;
    std::function<void()> done_;
    bool awaitingIdle_ = false;
    QObject context_;
};

TEST(EnterAfterRun, PressedAnyNumberOfTimesLeavesTheCrawledSearchAsItWas) {
    test::LoopbackServer server; // outlives the window's kept-alive connection
    server.page("/start.html", "<html><body>spider <a href=\"next.html\">next</a></body></html>");
    server.page("/next.html", "<html><body>spider spider</body></html>");
    test::ProgramFolder folder;
    MainWindow window;
    window.show();
    ui::ScriptedToolkit& scripted = folder.toolkit();

    // Defined and saved as a user does, pressing Enter on Save.
    scripted.actInModal([&](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        QTest::keyClicks(define.txtSearchName, QStringLiteral("crawled"));
        scripted.answerInput(server.qurl("/start.html"));
        define.cmdEnterURL->click();
        scripted.actInModal([](QWidget& keyword) {
            test::typeKeyword(keyword, QStringLiteral("spider"), QStringLiteral("5"));
        });
        define.cmdEnterKeyword->click();
        QApplication::setActiveWindow(&define);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&define));
        define.cmdSave->setFocus(Qt::TabFocusReason);
        QTest::keyClick(define.windowHandle(), Qt::Key_Return);
    });
    window.newSearchButton->click();
    const QString path = folder.file(QStringLiteral("crawled.mdb"));
    ASSERT_EQ(window.searchFile(), path);

    scripted.answerMessage(ui::MessageAnswer::Ok); // "... added"
    scripted.answerMessage(ui::MessageAnswer::No); // no report
    window.runSearchButton->click();
    const std::vector<test::LinkRow> crawled = test::readLinks(path);
    ASSERT_EQ(crawled.size(), 2u);
    ASSERT_NE(crawled[1].searched, test::NeverSearchedText);

    QtToolkitIn real(folder.path());
    ui::setToolkit(&real);
    window.newSearchButton->setFocus(Qt::OtherFocusReason);
    // Three rounds of New Search, Save, the overwrite question and the name's Enter (Cancel).
    constexpr int Presses = 12;
    int questions = 0;
    QWidget* previous = nullptr;
    bool finished = false;
    QEventLoop loop;
    EnterPresser presser(
        window, Presses,
        [&](int press, QWidget& target) {
            EXPECT_EQ(test::readLinks(path), crawled) << "before press " << press;
            // Each time the new-search window opens, Save has the focus, as it had when the
            // search was saved with a click on it.
            auto* define = qobject_cast<NewSearchDialog*>(&target);
            if (define != nullptr && previous == &window)
                define->cmdSave->setFocus(Qt::OtherFocusReason);
            previous = &target;
            if (const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                box && box->windowTitle() == QStringLiteral("Overwrite Search?"))
                ++questions;
        },
        [&] {
            finished = true;
            loop.quit();
        });
    presser.start();
    // A safety net only: the loop ends when the last press is over.
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    ui::setToolkit(&scripted);

    EXPECT_TRUE(finished);
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(test::readLinks(path), crawled);
    EXPECT_EQ(window.searchFile(), path);
}

TEST(EnterAfterRun, OverwriteQuestionIsTheOnlyOneWhoseDefaultIsNo) {
    const auto overwrite =
        ui::makeMessageBox(QStringLiteral("q"), ui::MessageButtons::YesNoDefaultNo, {});
    EXPECT_EQ(overwrite->defaultButton(), overwrite->button(QMessageBox::No));
    EXPECT_NE(overwrite->button(QMessageBox::Yes), nullptr);
    const auto report = ui::makeMessageBox(QStringLiteral("q"), ui::MessageButtons::YesNo, {});
    EXPECT_EQ(report->defaultButton(), report->button(QMessageBox::Yes));
}

} // namespace
