#pragma once

namespace spindrel::ui {

// Handles every pending window event (clicks on enabled buttons, repaints) and returns.
// The crawl calls it at fixed points so that the windows stay responsive on one thread.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void pumpEvents() = 0;
};

} // namespace spindrel::ui
