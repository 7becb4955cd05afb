#pragma once

#include <QByteArray>

#include <signal.h>

namespace spindrel::cli {

// Ctrl-C (SIGINT) and SIGTERM as a request to end a run, from construction to destruction.
// The handler only sets a flag that the run reads between steps, so the page in progress is
// finished and stored; the run's waits are short steps that read it too. A second signal ends the
// program at once with 128 and its number: whatever was committed stays in the file, and the
// visit in progress, never committed, is as if it had not begun. Its last words, written to
// standard error just before, tell what was stored.
class InterruptSignals {
public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The first signal received so far, or 0.
    int received();
    // What a second signal writes to standard error before it ends the program; nothing until
    // told. Kept for the signal handler, which may come on any thread and at any moment.
    void setLastWords(const QByteArray& bytes);

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
    int first_ = 0;
};

} // namespace spindrel::cli
