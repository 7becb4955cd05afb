#include "toolkit/WatchedToolkit.h"

#include <utility>

namespace spindrel::ui {

WatchedToolkit::WatchedToolkit(Toolkit& inner, std::function<void()> afterPump)
    : inner_(inner), afterPump_(std::move(afterPump)) {}

bool WatchedToolkit::showsLinkBoxes() const {
    return inner_.showsLinkBoxes();
}

MessageAnswer WatchedToolkit::messageBox(const QString& text, MessageButtons buttons,
                                         const QString& title) {
    return inner_.messageBox(text, buttons, title);
}

void WatchedToolkit::pressCancelSearch() {
    inner_.pressCancelSearch();
}

QString WatchedToolkit::inputBox(const QString& prompt, const QString& title) {
    return inner_.inputBox(prompt, title);
}

void WatchedToolkit::showModal(QWidget& window) {
    inner_.showModal(window);
}

QString WatchedToolkit::openFileName(const QString& filter, const QString& initialFolder,
                                     const QStringList& hiddenNames) {
    return inner_.openFileName(filter, initialFolder, hiddenNames);
}

QString WatchedToolkit::programFolder() const {
    return inner_.programFolder();
}

QString WatchedToolkit::templateFile() const {
    return inner_.templateFile();
}

void WatchedToolkit::pumpEvents() {
    inner_.pumpEvents();
    // Runs after the inner pump so that it sees what the handlers changed. Calling an empty
    // std::function would throw, hence the test.
    if (afterPump_)
        afterPump_();
}

} // namespace spindrel::ui
