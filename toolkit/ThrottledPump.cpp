#include "toolkit/ThrottledPump.h"

#include <QCoreApplication>

namespace spindrel::ui {

void ThrottledPump::pump() {
    if (sinceLast_.isValid() && sinceLast_.elapsed() < IntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceLast_.start();
}

} // namespace spindrel::ui
