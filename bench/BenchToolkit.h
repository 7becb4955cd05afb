#pragma once

#include "tests/support/ScriptedToolkit.h"
#include "windows/QtToolkit.h"

#include <chrono>

namespace spindrel::bench {

// The toolkit of a benchmark's whole crawl through the main window: every box is answered at
// once, as the scripted toolkit answers it, the link messages are counted (any other message
// goes to standard error), the question after the run is answered No and its moment kept, so
// that the measured run ends there; and the event pump is the program's own, not the scripted
// one that handles events at every call.
class BenchToolkit : public ui::ScriptedToolkit {
public:
    using Clock = std::chrono::steady_clock;
    using ui::ScriptedToolkit::ScriptedToolkit;

    ui::MessageAnswer messageBox(const QString& text, ui::MessageButtons buttons,
                                 const QString& title) override;
    void pumpEvents() override;

    long added = 0;
    long rejected = 0;
    long pumps = 0;
    Clock::time_point done{};

private:
    ui::QtToolkit program_;
};

} // namespace spindrel::bench
