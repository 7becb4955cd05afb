/*
 * Sorts the program's message boxes by their exact wording into two counters and a finish time, so
 * the texts matched here have to stay the same as the program's own.
 */
#include "bench/BenchToolkit.h"

#include <iostream>

namespace spindrel::bench {

ui::MessageAnswer BenchToolkit::messageBox(const QString& text, ui::MessageButtons buttons,
                                           const QString& title) {
    if (text == QLatin1StringView("Done - display report?")) {
        // Only this question sets the finish time.
        done = Clock::now();
        return ui::MessageAnswer::No;
    }
    if (text.endsWith(QLatin1StringView(" rejected as duplicate")))
        ++rejected;
    else if (text.endsWith(QLatin1StringView(" added")))
        ++added;
    else
        std::cerr << "message: " << text.toStdString() << '\n';
    return ui::ScriptedToolkit::messageBox(text, buttons, title);
}

void BenchToolkit::pumpEvents() {
    ++pumps;
    program_.pumpEvents();
}

} // namespace spindrel::bench
