/*
 * Gives a program a terminal to write to and keeps what it writes. The constructor opens both
 * ends; if a step fails it returns early and isOpen() is false, so callers check that before
 * runCli(). While the program runs, runCli() keeps calling drain(), which moves bytes from master_
 * to written, and calls it once more at the end for what came last.
 */
#include "tests/cli/PseudoTerminal.h"

#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace spindrel::test {

PseudoTerminal::PseudoTerminal(unsigned short columns) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        return;
    // Raw, so that what the program writes arrives unchanged.
    termios mode{};
    ::tcgetattr(slave_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave_, TCSANOW, &mode);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

CliResult PseudoTerminal::runCli(const QStringList& arguments, Streams streams, qint64* elapsedMs) {
    QProcess process;
    prepareCli(process, arguments);
    const int slave = slave_;
    // Runs in the child before the program starts. The copies dup2 makes lack the slave end's
    // close-on-exec flag, so they stay open in the program.
    process.setChildProcessModifier([slave, streams] {
        if (streams == OutputAndError)
            ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
    });
    QElapsedTimer clock;
    clock.start();
    process.start();
    // Read as it comes, so that a full terminal buffer never holds the program up.
    while (!process.waitForFinished(20) && clock.elapsed() < 120000)
        drain();
    if (elapsedMs)
        *elapsedMs = clock.elapsed();
    drain();
    return finishCli(process);
}

void PseudoTerminal::drain() {
    char buffer[4096];
    ssize_t n = 0;
    // master_ is non-blocking, so with nothing left to read this gives -1 and ends the loop
    // instead of waiting.
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
        written.append(buffer, n);
}

} // namespace spindrel::test
