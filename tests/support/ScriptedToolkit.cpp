/*
 * Stands in for the user in tests: dialogs are answered from queues filled beforehand instead of
 * waiting for someone. Each kind of dialog has its own queue, taken from the front, and falls back
 * to a default once that is empty. Hooks let a test act while a message box is notionally up or
 * while events are pumped.
 */
#include "tests/support/ScriptedToolkit.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace spindrel::ui {

ScriptedToolkit::ScriptedToolkit(QString programFolder) : folder_(std::move(programFolder)) {}

void ScriptedToolkit::answerMessage(MessageAnswer answer) {
    messageAnswers_.push_back(answer);
}
void ScriptedToolkit::answerInput(const QString& text) {
    inputAnswers_.push_back(text);
}
void ScriptedToolkit::answerOpenFile(const QString& path) {
    fileAnswers_.push_back(path);
}

void ScriptedToolkit::actInModal(std::function<void(QWidget&)> action) {
    modalActions_.push_back(std::move(action));
}

void ScriptedToolkit::onPump(std::function<void(long)> hook) {
    pumpHook_ = std::move(hook);
}

void ScriptedToolkit::onMessage(std::function<void(const RecordedMessage&)> hook) {
    messageHook_ = std::move(hook);
}

// Checks only the queues; hooks stay installed and do not count.
bool ScriptedToolkit::scriptUsedUp() const {
    return messageAnswers_.empty() && inputAnswers_.empty() && fileAnswers_.empty() &&
           modalActions_.empty();
}

MessageAnswer ScriptedToolkit::messageBox(const QString& text, MessageButtons buttons,
                                          const QString& title) {
    // Only this kind of box consumes a pressed cancel; the others leave the flag set for the next
    // one that can.
    const bool cancellable = buttons == MessageButtons::OkCancelSearch;
    // Pressed while no such box was up: this one is answered without being shown.
    if (cancellable && std::exchange(cancelSearchPressed_, false))
        return MessageAnswer::CancelSearch;
    RecordedMessage message{text, title.isEmpty() ? ProgramName : title, buttons};
    MessageAnswer answer = buttons == MessageButtons::YesNo            ? MessageAnswer::Yes
                           : buttons == MessageButtons::YesNoDefaultNo ? MessageAnswer::No
                                                                       : MessageAnswer::Ok;
    // The scripted answer is taken before the hook runs, so an answer the hook queues goes to a
    // later box.
    if (!messageAnswers_.empty()) {
        answer = messageAnswers_.front();
        messageAnswers_.pop_front();
    }
    if (messageHook_)
        messageHook_(message);
    // A cancel pressed from within the hook overrides the scripted answer, which is used up all
    // the same.
    if (cancellable && std::exchange(cancelSearchPressed_, false))
        answer = MessageAnswer::CancelSearch;
    if (recording_)
        messages_.push_back(std::move(message));
    return answer;
}

QString ScriptedToolkit::inputBox(const QString&, const QString&) {
    if (inputAnswers_.empty())
        return {};
    QString text = inputAnswers_.front();
    inputAnswers_.pop_front();
    return text;
}

void ScriptedToolkit::showModal(QWidget& window) {
    ++modals_;
    // The action may delete the window; the guard then turns null and the hiding below is skipped.
    QPointer<QWidget> guard(&window);
    window.show();
    QCoreApplication::processEvents();
    if (!modalActions_.empty()) {
        // Taken off the queue before it runs, so that a modal opened from inside the action gets
        // the next action and not this one again.
        auto action = std::move(modalActions_.front());
        modalActions_.pop_front();
        action(window);
    }
    if (guard && guard->isVisible())
        guard->hide();
}

QString ScriptedToolkit::openFileName(const QString& filter, const QString& initialFolder,
                                      const QStringList& hiddenNames) {
    // Recorded even when no path is queued and the empty result is returned.
    openDialogs_.push_back({filter, initialFolder, hiddenNames});
    if (fileAnswers_.empty())
        return {};
    QString path = fileAnswers_.front();
    fileAnswers_.pop_front();
    return path;
}

void ScriptedToolkit::pumpEvents() {
    // Counted first, so the hook sees 1 on the first pump, after pending events have been handled.
    ++pumps_;
    QCoreApplication::processEvents();
    if (pumpHook_)
        pumpHook_(pumps_);
}

} // namespace spindrel::ui
