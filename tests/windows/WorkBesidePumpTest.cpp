// Work run beside the event pump: the pump goes on while the work is under way, a second work
// runs at the same time, and what either throws reaches the caller.
#include "toolkit/WorkBesidePump.h"
#include "failure/Failure.h"
#include "toolkit/EventPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace spindrel::test {
namespace {

// A flag one thread raises and another waits for.
class Signal {
public:
    void raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    // True once raised; false when a minute passed first (a safety net only).
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

class SignallingPump : public ui::EventPump {
public:
    void pumpEvents() override { pumped.raise(); }
    Signal pumped;
};

TEST(WorkBesidePump, ThePumpRunsWhileTheWorkWaitsForIt) {
    SignallingPump pump;
    bool pumpedDuringWork = false;
    ui::RunBesidePump(pump, [&] { pumpedDuringWork = pump.pumped.wait(); });
    EXPECT_TRUE(pumpedDuringWork);
}

TEST(WorkBesidePump, TheSecondWorkRunsAtTheSameTime) {
    SignallingPump pump;
    Signal alongsideBegun;
    bool overlapped = false;
    ui::RunBesidePump(
        pump, [&] { overlapped = alongsideBegun.wait(); }, [&] { alongsideBegun.raise(); });
    EXPECT_TRUE(overlapped);
}

struct ThrowCase {
    const char* name;
    bool workThrows;
    bool alongsideThrows;
    std::int32_t expectedCode;
    friend void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.name; }
};

class WorkBesidePumpThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(WorkBesidePumpThrows, TheCallerGetsTheFailureTheWorkThrew) {
    const ThrowCase& c = GetParam();
    SignallingPump pump;
    try {
        ui::RunBesidePump(
            pump,
            [&] {
                if (c.workThrows)
                    throw Failure(OverflowCode, QStringLiteral("Overflow"));
            },
            [&] {
                if (c.alongsideThrows)
                    throw Failure(DivisionByZeroCode, QStringLiteral("Division by zero"));
            });
        ADD_FAILURE() << "nothing thrown";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), c.expectedCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Works, WorkBesidePumpThrows,
                         ::testing::Values(ThrowCase{"Work", true, false, OverflowCode},
                                           ThrowCase{"Alongside", false, true, DivisionByZeroCode},
                                           ThrowCase{"BothTheWorkFirst", true, true, OverflowCode}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
