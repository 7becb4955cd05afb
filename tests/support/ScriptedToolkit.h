#pragma once

#include "toolkit/Toolkit.h"

#include <deque>
#include <functional>
#include <vector>

namespace spindrel::ui {

struct RecordedOpenDialog {
    QString filter;
    QString initialFolder;
    QStringList hiddenNames;
};

struct RecordedMessage {
    QString text;
    QString title; // as shown: the program's name when none was given
    MessageButtons buttons;
};

// A toolkit for tests and the headless benchmark. Every message is recorded with its title and
// buttons; answers come from queues filled in advance. An unscripted message box takes its
// default answer (OK, Yes, or No where No is the default), an unscripted input box is cancelled, an
// unscripted file dialog is cancelled, and an unscripted modal window is shown and hidden again at
// once. A box counts as up while the message hook runs: Cancel Search pressed then is that box's
// answer.
class ScriptedToolkit : public Toolkit {
public:
    explicit ScriptedToolkit(QString programFolder);

    void answerMessage(MessageAnswer answer);
    void answerInput(const QString& text);
    void answerOpenFile(const QString& path);
    // Runs inside the next modal showing, with the window shown; it types and clicks. The
    // showing returns when the action returns (the window is hidden then if it is still shown).
    void actInModal(std::function<void(QWidget& window)> action);
    // Runs at every event pump, with the 1-based number of that pump.
    void onPump(std::function<void(long pumpNumber)> hook);
    // Runs after every recorded message, with that message; lets a test click during a run.
    void onMessage(std::function<void(const RecordedMessage&)> hook);

    // The benchmark turns recording off so that a long crawl keeps no history.
    void setRecording(bool on) { recording_ = on; }

    const std::vector<RecordedMessage>& messages() const { return messages_; }
    // Every file-open dialog shown, with what the program asked of it.
    const std::vector<RecordedOpenDialog>& openDialogs() const { return openDialogs_; }
    void clearMessages() { messages_.clear(); }
    long pumpCount() const { return pumps_; }
    int modalCount() const { return modals_; }
    bool scriptUsedUp() const;

    MessageAnswer messageBox(const QString& text, MessageButtons buttons,
                             const QString& title) override;
    void pressCancelSearch() override { cancelSearchPressed_ = true; }
    QString inputBox(const QString& prompt, const QString& title) override;
    void showModal(QWidget& window) override;
    QString openFileName(const QString& filter, const QString& initialFolder,
                         const QStringList& hiddenNames) override;
    QString programFolder() const override { return folder_; }
    QString templateFile() const override { return folder_ + QStringLiteral("/template.mdb"); }
    void pumpEvents() override;

private:
    QString folder_;
    std::deque<MessageAnswer> messageAnswers_;
    std::deque<QString> inputAnswers_;
    std::deque<QString> fileAnswers_;
    std::deque<std::function<void(QWidget&)>> modalActions_;
    std::function<void(long)> pumpHook_;
    std::function<void(const RecordedMessage&)> messageHook_;
    std::vector<RecordedMessage> messages_;
    std::vector<RecordedOpenDialog> openDialogs_;
    bool recording_ = true;
    bool cancelSearchPressed_ = false;
    long pumps_ = 0;
    int modals_ = 0;
};

} // namespace spindrel::ui
