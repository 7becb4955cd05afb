#include "cli/InterruptSignals.h"

#include "cli/ExitStatus.h"

#include <unistd.h>

#include <atomic>

namespace spindrel::cli {

namespace {

std::atomic<int> signalsSeen{0};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// The last words, in turn in one of a few buffers: a handler that writes one while the run
// sets the next still reads whole words, since the run sets them at most every few
// milliseconds and a write of them takes microseconds.
constexpr int LastWordsBuffers = 4;
QByteArray lastWords[LastWordsBuffers];
std::atomic<int> lastWordsShown{-1};

// Only what is safe in a signal handler: atomics, write and _exit.
void writeLastWords() {
    const int shown = lastWordsShown.load();
    if (shown < 0)
        return;
    const char* data = lastWords[shown].constData();
    std::size_t left = std::size_t(lastWords[shown].size());
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= std::size_t(written);
    }
}

extern "C" void onInterrupt(int signal) {
    if (signalsSeen.fetch_add(1) > 0) {
        writeLastWords();
        _exit(ExitSignalBase + signal);
    }
    firstSignal.store(signal);
}

} // namespace

InterruptSignals::InterruptSignals() {
    signalsSeen.store(0);
    firstSignal.store(0);
    lastWordsShown.store(-1);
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

void InterruptSignals::setLastWords(const QByteArray& bytes) {
    const int next = (lastWordsShown.load() + 1) % LastWordsBuffers;
    lastWords[next] = bytes;
    lastWordsShown.store(next);
}

int InterruptSignals::received() {
    // Read once per link and more: a flag, with no system call.
    if (first_ == 0)
        first_ = firstSignal.load(std::memory_order_relaxed);
    return first_;
}

} // namespace spindrel::cli
