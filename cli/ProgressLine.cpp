/*
 * Redraws one line on standard error and remembers whether it stands there, so that erasing twice
 * writes once. draw does not check the interval; its caller asks due first.
 */
#include "cli/ProgressLine.h"

#include "cli/Console.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <unistd.h>

namespace spindrel::cli {

namespace {

const QByteArray EraseLine = QByteArrayLiteral("\r\033[K");

// Falls back to 80 columns when the width cannot be read or is reported as 0.
int terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

ProgressLine::ProgressLine(bool sharedWithOutput) : sharedWithOutput_(sharedWithOutput) {}

// The timer is invalid until the first draw, which is therefore due at once.
bool ProgressLine::due() const {
    return !sinceDraw_.isValid() || sinceDraw_.elapsed() >= MinIntervalMs;
}

int ProgressLine::columns() const {
    // The last column stays free: writing into it makes some terminals wrap at once.
    return std::max(1, terminalWidth() - 1);
}

QByteArray ProgressLine::erasingCodes() {
    return EraseLine;
}

void ProgressLine::draw(const QString& text) {
    const QString shown = text.left(columns());
    WriteErrorRaw(shown, EraseLine);
    shown_ = true;
    sinceDraw_.start();
}

void ProgressLine::makeRoomForOutput() {
    if (sharedWithOutput_)
        erase();
}

void ProgressLine::finish() {
    erase();
}

void ProgressLine::erase() {
    if (!shown_)
        return;
    WriteErrorRaw({}, EraseLine);
    shown_ = false;
}

} // namespace spindrel::cli
