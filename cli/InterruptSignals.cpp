#include "cli/InterruptSignals.h"

#include "cli/ExitStatus.h"

#include <unistd.h>

#include <atomic>

namespace spindrel::cli {

namespace {

std::atomic<int> signalsSeen{0};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

extern "C" void onInterrupt(int signal) {
    if (signalsSeen.fetch_add(1) > 0)
        _exit(ExitSignalBase + signal);
    firstSignal.store(signal);
}

} // namespace

InterruptSignals::InterruptSignals() {
    signalsSeen.store(0);
    firstSignal.store(0);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // Both signals are held back while the handler runs, so that the count stays exact.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInterrupt_);
    ::sigaction(SIGTERM, &action, &previousTerminate_);
}

InterruptSignals::~InterruptSignals() {
    ::sigaction(SIGINT, &previousInterrupt_, nullptr);
    ::sigaction(SIGTERM, &previousTerminate_, nullptr);
}

int InterruptSignals::received() {
    // Read once per link and more: a flag, with no system call.
    if (first_ == 0)
        first_ = firstSignal.load(std::memory_order_relaxed);
    return first_;
}

} // namespace spindrel::cli
