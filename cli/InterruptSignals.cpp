#include "cli/InterruptSignals.h"

#include "cli/ExitStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace spindrel::cli {

namespace {

std::atomic<int> signalPipe{-1};
std::atomic<int> signalsSeen{0};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

extern "C" void onInterrupt(int signal) {
    if (signalsSeen.fetch_add(1) > 0)
        _exit(ExitSignalBase + signal);
    firstSignal.store(signal);
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const int fd = signalPipe.load();
    if (fd >= 0)
        (void)!::write(fd, &number, 1);
    errno = savedErrno;
}

} // namespace

InterruptSignals::Pipe InterruptSignals::makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the pipe for Ctrl-C");
    return {ends[0], ends[1]};
}

InterruptSignals::InterruptSignals() : InterruptSignals(makePipe()) {}

InterruptSignals::InterruptSignals(Pipe ends) : readEnd_(ends.read), writeEnd_(ends.write) {
    signalsSeen.store(0);
    firstSignal.store(0);
    signalPipe.store(writeEnd_.get());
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
    signalPipe.store(-1);
}

int InterruptSignals::received() {
    // Read once per link and more: a flag, with no system call.
    if (first_ == 0)
        first_ = firstSignal.load(std::memory_order_relaxed);
    return first_;
}

int InterruptSignals::wakeDescriptor() const {
    return readEnd_.get();
}

} // namespace spindrel::cli
