/*
 * Answers the message boxes, dialogs and event pumps of the toolkit interface without a window.
 * Messages go through WriteOut, while the two hooks let a run clear its progress line before a
 * message and redraw it at each pump.
 */
#include "cli/ConsoleToolkit.h"

#include "cli/Console.h"
#include "toolkit/ProgramFolders.h"

namespace spindrel::cli {

ui::MessageAnswer ConsoleToolkit::messageBox(const QString& text, ui::MessageButtons buttons,
                                             const QString&) {
    // Tested before the muting, so a question gets the chosen answer even while messages are
    // muted.
    if (buttons == ui::MessageButtons::YesNo || buttons == ui::MessageButtons::YesNoDefaultNo)
        return questionAnswer_;
    if (!muted_) {
        if (beforeLine_)
            beforeLine_();
        // OneLine keeps each message to a single line of output, whatever breaks its text holds.
        WriteOut(OneLine(text) + u'\n');
    }
    return ui::MessageAnswer::Ok;
}

// The command line's boxes offer no Cancel Search; Ctrl-C is its way to cancel.
void ConsoleToolkit::pressCancelSearch() {}

QString ConsoleToolkit::inputBox(const QString&, const QString&) {
    return {};
}

void ConsoleToolkit::showModal(QWidget&) {}

QString ConsoleToolkit::openFileName(const QString&, const QString&, const QStringList&) {
    return {};
}

QString ConsoleToolkit::programFolder() const {
    return ui::SearchFolderInUse();
}

QString ConsoleToolkit::templateFile() const {
    return ui::RunningProgramFolders().templateFile;
}

void ConsoleToolkit::pumpEvents() {
    if (onPump_)
        onPump_();
}

} // namespace spindrel::cli
