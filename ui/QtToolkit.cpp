/*
 * Answers the program's requests with Qt dialogs that block in a nested event loop until the user
 * is done. For a window of the program's own, showModal runs such a loop itself, and HideWatcher
 * or the window's destruction ends it. Other events are still handled during these loops, so code
 * elsewhere can run before a call returns. pumpEvents goes through the throttled pump and may
 * therefore do nothing.
 */
#include "ui/QtToolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace spindrel::ui {

namespace {

QString shownTitle(const QString& title) {
    return title.isEmpty() ? ProgramName : title;
}

// Ends a local event loop once the watched window is hidden or destroyed.
class HideWatcher : public QObject {
public:
    explicit HideWatcher(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Closing a visible widget hides it too, so this one event type covers both ways out.
        if (event->type() == QEvent::Hide)
            loop_.quit();
        // False passes the event on, so the window still handles its own hiding.
        return false;
    }

private:
    QEventLoop& loop_;
};

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, MessageButtons buttons,
                                            const QString& title) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, shownTitle(title), text);
    if (buttons == MessageButtons::Ok) {
        box->setStandardButtons(QMessageBox::Ok);
    } else {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
    }
    return box;
}

MessageAnswer QtToolkit::messageBox(const QString& text, MessageButtons buttons,
                                    const QString& title) {
    const auto box = makeMessageBox(text, buttons, title);
    const int pressed = box->exec();
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return pressed == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

QString QtToolkit::inputBox(const QString& prompt, const QString& title) {
    bool ok = false;
    QString text = QInputDialog::getText(nullptr, shownTitle(title), prompt, QLineEdit::Normal,
                                         QString(), &ok);
    // A cancelled box and a confirmed empty one both give empty text, so callers cannot tell them
    // apart.
    return ok ? text : QString();
}

void QtToolkit::showModal(QWidget& window) {
    // The window may delete itself while the loop runs, as one with WA_DeleteOnClose does. The
    // guard then turns null and the clean-up below is skipped instead of touching a dead object.
    QPointer<QWidget> guard(&window);
    QEventLoop loop;
    HideWatcher watcher(loop);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window.installEventFilter(&watcher);
    // Must precede show(): Qt applies a change of modality only when the window is next shown.
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    window.activateWindow();
    // A handler run by show() may already have hidden the window. Its quit() came before the loop
    // started and had no effect, so entering the loop now would wait for a hide that has already
    // happened.
    if (window.isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(Qt::NonModal);
    }
}

QString QtToolkit::openFileName(const QString& filter, const QString& initialFolder) {
    // The program writes its filter as "description | pattern"; Qt wants "description (pattern)".
    const qsizetype bar = filter.indexOf(u'|');
    // "Search databases | *.mdb" becomes "Search databases (*.mdb)"; a filter without a bar is
    // passed on as it is.
    const QString qtFilter = bar < 0 ? filter
                                     : filter.left(bar).trimmed() + QStringLiteral(" (") +
                                           filter.mid(bar + 1).trimmed() + u')';
    return QFileDialog::getOpenFileName(nullptr, QString(), initialFolder, qtFilter);
}

QString QtToolkit::programFolder() const {
    return QCoreApplication::applicationDirPath();
}

QtToolkit::QtToolkit(ThrottledPump::Clock pumpClock) : pump_(std::move(pumpClock)) {}

void QtToolkit::pumpEvents() {
    pump_.pump();
}

} // namespace spindrel::ui
