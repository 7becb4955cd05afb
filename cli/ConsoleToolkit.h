#pragma once

#include "toolkit/Toolkit.h"

#include <functional>

namespace spindrel::cli {

// The toolkit of the command line. A message box becomes one line on standard output; a
// question (Yes and No) is answered with the answer the command chose, without a line; there
// are no windows, so input boxes, modal windows and file dialogs give nothing back.
class ConsoleToolkit : public ui::Toolkit {
public:
    // The answer to every question; No unless told.
    void answerQuestionsWith(ui::MessageAnswer answer) { questionAnswer_ = answer; }
    // While muted, messages are answered but not written.
    void setMuted(bool muted) { muted_ = muted; }
    bool showsLinkBoxes() const override { return !muted_; }
    // Runs before each message line is written.
    void setBeforeLine(std::function<void()> hook) { beforeLine_ = std::move(hook); }
    // Runs at every event pump.
    void setOnPump(std::function<void()> hook) { onPump_ = std::move(hook); }

    ui::MessageAnswer messageBox(const QString& text, ui::MessageButtons buttons,
                                 const QString& title) override;
    void pressCancelSearch() override;
    QString inputBox(const QString& prompt, const QString& title) override;
    void showModal(QWidget& window) override;
    QString openFileName(const QString& filter, const QString& initialFolder,
                         const QStringList& hiddenNames) override;
    QString programFolder() const override;
    QString templateFile() const override;
    void pumpEvents() override;

private:
    ui::MessageAnswer questionAnswer_ = ui::MessageAnswer::No;
    bool muted_ = false;
    std::function<void()> beforeLine_;
    std::function<void()> onPump_;
};

} // namespace spindrel::cli
