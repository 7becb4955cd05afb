/*
 * Keeps one status line on standard error: draw cuts the text to the terminal and overwrites the
 * old line, and erase removes it if it is showing. Callers ask due() first, as draw does not limit
 * itself.
 */
#include "cli/ProgressLine.h"

#include "cli/Console.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <unistd.h>

namespace spindrel::cli {

namespace {

const QByteArray EraseLine = QByteArrayLiteral("\r\033[K");

int terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Used when standard error is no terminal or reports zero columns.
    return 80;
}

} // namespace

ProgressLine::ProgressLine(bool sharedWithOutput) : sharedWithOutput_(sharedWithOutput) {}

bool ProgressLine::due() const {
    // The timer is invalid until the first draw, so that one is due at once.
    return !sinceDraw_.isValid() || sinceDraw_.elapsed() >= MinIntervalMs;
}

void ProgressLine::draw(const QString& text) {
    // The last column stays free: writing into it makes some terminals wrap at once.
    const QString shown = text.left(std::max(1, terminalWidth() - 1));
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
