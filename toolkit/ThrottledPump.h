#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace spindrel::ui {

// The program's event pump. It handles every pending window event, but at most once every few
// milliseconds: a crawl pumps once per anchor and once per link message, each real pump costs
// about a microsecond of system calls (a crawl of 1,001 pages with 400 links each pumps 800,000
// times), and nobody can tell a click handled 4 ms later from one handled at once. A pump that
// comes sooner does nothing; what is pending waits for the next one.
class ThrottledPump {
public:
    static constexpr int IntervalMs = 4;
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    // Without a clock, the system's steady clock.
    explicit ThrottledPump(Clock clock = {});

    void pump();

private:
    Clock now_;
    std::optional<qint64> lastPump_;
};

} // namespace spindrel::ui
