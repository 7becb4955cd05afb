#include "windows/QtToolkit.h"

#include "toolkit/ProgramFolders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <QWindow>

#include <utility>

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
        if (event->type() == QEvent::Hide)
            loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
};

// While a box is up, keeps the user's input from every other window, as a modal box would, but
// lets requests to close a window through. Qt drops the close request of a window that a modal
// box blocks, so a box that must let its main window be closed cannot be modal to Qt itself.
class InputOnlyTo : public QObject {
public:
    explicit InputOnlyTo(QWidget& box) : box_(box) { qApp->installEventFilter(this); }
    ~InputOnlyTo() override { qApp->removeEventFilter(this); }
    InputOnlyTo(const InputOnlyTo&) = delete;
    InputOnlyTo& operator=(const InputOnlyTo&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const bool input = event->isInputEvent() || event->type() == QEvent::Shortcut;
        return input && inOtherWindow(receiver);
    }

private:
    bool inOtherWindow(QObject* receiver) const {
        if (const auto* widget = qobject_cast<QWidget*>(receiver))
            return widget->window() != &box_;
        if (const auto* window = qobject_cast<QWindow*>(receiver))
            return window != box_.windowHandle();
        return false;
    }

    QWidget& box_;
};

// The files of a file dialog but those of the hidden names; folders all stay.
class HiddenNamesProxy : public QSortFilterProxyModel {
public:
    HiddenNamesProxy(QStringList hiddenNames, QObject* parent)
        : QSortFilterProxyModel(parent), hidden_(std::move(hiddenNames)) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) || !hidden_.contains(files->fileName(index));
    }

private:
    QStringList hidden_;
};

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, MessageButtons buttons,
                                            const QString& title) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, shownTitle(title), text);
    switch (buttons) {
    case MessageButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    case MessageButtons::YesNoDefaultNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
        break;
    case MessageButtons::OkCancelSearch: {
        QPushButton* ok = box->addButton(QMessageBox::Ok);
        box->addButton(QStringLiteral("&Cancel Search"), QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        // Esc and the box's close box answer OK, as they do where OK is the only button.
        box->setEscapeButton(ok);
        break;
    }
    }
    return box;
}

MessageAnswer QtToolkit::messageBox(const QString& text, MessageButtons buttons,
                                    const QString& title) {
    if (buttons == MessageButtons::OkCancelSearch)
        return cancellableBox(text, title);
    const auto box = makeMessageBox(text, buttons, title);
    const int pressed = box->exec();
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return pressed == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageAnswer QtToolkit::cancellableBox(const QString& text, const QString& title) {
    if (std::exchange(cancelSearchPressed_, false))
        return MessageAnswer::CancelSearch;
    const auto box = makeMessageBox(text, MessageButtons::OkCancelSearch, title);
    QAbstractButton* cancelSearch = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::RejectRole)
            cancelSearch = button;
    // Shown without Qt's modality, which a message box has from the start, so that closing
    // the main window still reaches it; the other windows take no input meanwhile all the same.
    box->setWindowModality(Qt::NonModal);
    QEventLoop loop;
    HideWatcher watcher(loop);
    box->installEventFilter(&watcher);
    const InputOnlyTo gate(*box);
    cancelSearchShown_ = cancelSearch;
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec(QEventLoop::DialogExec);
    cancelSearchShown_.clear();
    return box->clickedButton() == cancelSearch ? MessageAnswer::CancelSearch : MessageAnswer::Ok;
}

void QtToolkit::pressCancelSearch() {
    if (cancelSearchShown_)
        cancelSearchShown_->click();
    else
        cancelSearchPressed_ = true;
}

QString QtToolkit::inputBox(const QString& prompt, const QString& title) {
    bool ok = false;
    QString text = QInputDialog::getText(nullptr, shownTitle(title), prompt, QLineEdit::Normal,
                                         QString(), &ok);
    return ok ? text : QString();
}

void QtToolkit::showModal(QWidget& window) {
    QPointer<QWidget> guard(&window);
    QEventLoop loop;
    HideWatcher watcher(loop);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window.installEventFilter(&watcher);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    window.activateWindow();
    if (window.isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(Qt::NonModal);
    }
}

std::unique_ptr<QFileDialog> makeOpenDialog(const QString& filter, const QString& initialFolder,
                                            const QStringList& hiddenNames) {
    // The program writes its filter as "description | pattern"; Qt wants "description (pattern)".
    const qsizetype bar = filter.indexOf(u'|');
    const QString qtFilter = bar < 0 ? filter
                                     : filter.left(bar).trimmed() + QStringLiteral(" (") +
                                           filter.mid(bar + 1).trimmed() + u')';
    auto dialog = std::make_unique<QFileDialog>(nullptr, QString(), initialFolder, qtFilter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!hiddenNames.isEmpty()) {
        // Only Qt's own dialog takes a model that leaves files out.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setProxyModel(new HiddenNamesProxy(hiddenNames, dialog.get()));
    }
    return dialog;
}

QString QtToolkit::openFileName(const QString& filter, const QString& initialFolder,
                                const QStringList& hiddenNames) {
    const auto dialog = makeOpenDialog(filter, initialFolder, hiddenNames);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles().value(0);
}

QString QtToolkit::programFolder() const {
    return SearchFolderInUse();
}

QString QtToolkit::templateFile() const {
    return RunningProgramFolders().templateFile;
}

QtToolkit::QtToolkit(ThrottledPump::Clock pumpClock) : pump_(std::move(pumpClock)) {}

void QtToolkit::pumpEvents() {
    pump_.pump();
}

} // namespace spindrel::ui
