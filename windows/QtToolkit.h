#pragma once

#include "toolkit/ThrottledPump.h"
#include "toolkit/Toolkit.h"

#include <QPointer>

#include <memory>

class QAbstractButton;
class QFileDialog;
class QMessageBox;

namespace spindrel::ui {

// The message box as the program shows it: no icon; OK alone, or Yes and No with Yes the
// default (No for YesNoDefaultNo), or OK and "&Cancel Search" with OK the default and Esc taken as
// OK; the program's name as the title when none is given.
std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, MessageButtons buttons,
                                            const QString& title);

// The file-open dialog as the program shows it: the filter written "description | pattern",
// and no file named as one of hiddenNames listed in any folder.
std::unique_ptr<QFileDialog> makeOpenDialog(const QString& filter, const QString& initialFolder,
                                            const QStringList& hiddenNames);

// The toolkit of the running program: Qt's message, input and file dialogs.
class QtToolkit : public Toolkit {
public:
    // The clock of the event pump's throttle; the system's steady clock when none is given.
    explicit QtToolkit(ThrottledPump::Clock pumpClock = {});

    MessageAnswer messageBox(const QString& text, MessageButtons buttons,
                             const QString& title) override;
    void pressCancelSearch() override;
    QString inputBox(const QString& prompt, const QString& title) override;
    void showModal(QWidget& window) override;
    QString openFileName(const QString& filter, const QString& initialFolder,
                         const QStringList& hiddenNames) override;
    QString programFolder() const override;
    QString templateFile() const override;
    // Handles every pending window event, at most once every ThrottledPump::IntervalMs.
    void pumpEvents() override;

private:
    MessageAnswer cancellableBox(const QString& text, const QString& title);

    ThrottledPump pump_;
    // The Cancel Search button of the box that is up, if any.
    QPointer<QAbstractButton> cancelSearchShown_;
    bool cancelSearchPressed_ = false;
};

} // namespace spindrel::ui
