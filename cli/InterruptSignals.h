#pragma once

#include <signal.h>

namespace spindrel::cli {

// Ctrl-C (SIGINT) and SIGTERM as a request to end a run, from construction to destruction.
// The handler only sets a flag that the run reads between steps, so the page in progress is
// finished and stored; the run's waits are short steps that read it too. A second signal ends the
// program at once with 128 and its number: whatever was committed stays in the file.
class InterruptSignals {
public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The first signal received so far, or 0.
    int received();

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
    int first_ = 0;
};

} // namespace spindrel::cli
