#pragma once

#include "store/Failure.h"

#include <cstdint>
#include <new>
#include <utility>

namespace spindrel::store {

// Runs steps so that a failing one is skipped and the caller goes on with the next. Creating
// it clears any earlier failure; the code of the last failure stays readable until cleared.
class ContinueOnFailure {
public:
    // Runs one step; false when it failed.
    template <class Step> bool step(Step&& action) {
        try {
            std::forward<Step>(action)();
            return true;
        } catch (const Failure& failure) {
            record(failure);
        } catch (const std::bad_alloc&) {
            lastCode_ = OutOfMemoryCode;
            lastDescription_ = QStringLiteral("Out of memory");
        }
        return false;
    }

    // Records a failure that a step handed back instead of raising it.
    void record(const Failure& failure) {
        lastCode_ = failure.code();
        lastDescription_ = failure.description();
    }

    // The condition of a branch: a failing condition enters the branch.
    template <class Test> bool condition(Test&& test) {
        bool result = true;
        step([&] { result = std::forward<Test>(test)(); });
        return result;
    }

    // The test that ends a loop: a failing test ends the loop.
    template <class Test> bool endTest(Test&& test) { return condition(std::forward<Test>(test)); }

    // 0 when no failure happened since the mode was entered or last cleared.
    std::int32_t lastCode() const noexcept { return lastCode_; }
    const QString& lastDescription() const noexcept { return lastDescription_; }
    void clear() noexcept {
        lastCode_ = 0;
        lastDescription_.clear();
    }

private:
    std::int32_t lastCode_ = 0;
    QString lastDescription_;
};

} // namespace spindrel::store
