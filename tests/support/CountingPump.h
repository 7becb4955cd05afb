#pragma once

#include "toolkit/EventPump.h"

namespace spindrel::test {

// An event pump that only counts its calls: for the text rules, which pump at fixed points.
class CountingPump : public ui::EventPump {
public:
    void pumpEvents() override { ++count; }
    int count = 0;
};

} // namespace spindrel::test
