/*
 * Drains Qt's event queue on the calling thread, unless the clock shows that the last drain began
 * less than 4 ms ago.
 */
#include "toolkit/ThrottledPump.h"

#include <QCoreApplication>

#include <chrono>

namespace spindrel::ui {

namespace {

qint64 steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ThrottledPump::ThrottledPump(Clock clock)
    : now_(clock ? std::move(clock) : Clock(steadyMilliseconds)) {}

void ThrottledPump::pump() {
    const qint64 now = now_();
    if (lastPump_ && now - *lastPump_ < IntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The time was read before the handlers ran, so their duration counts towards the interval:
    // after a pump at 100, one at 103 is skipped and one at 104 runs.
    lastPump_ = now;
}

} // namespace spindrel::ui
