#pragma once

#include <QElapsedTimer>

namespace spindrel::ui {

// The program's event pump. It handles every pending window event, but at most once every few
// milliseconds: a crawl pumps once per anchor and once per link message, each real pump costs
// system calls, and nobody can tell a click handled 4 ms later from one handled at once.
class ThrottledPump {
public:
    static constexpr int IntervalMs = 4;

    void pump();

private:
    QElapsedTimer sinceLast_;
};

} // namespace spindrel::ui
