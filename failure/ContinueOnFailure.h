#pragma once

#include "failure/Failure.h"

#include <cstdint>
#include <new>
#include <optional>
#include <utility>

namespace spindrel {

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
            lastFailure_.emplace(OutOfMemoryCode, QStringLiteral("Out of memory"));
        }
        return false;
    }

    // Records a failure that a step handed back instead of raising it. Its description is
    // kept as the failure holds it, made only if it is read.
    void record(const Failure& failure) { lastFailure_ = failure; }

    // The condition of a branch: a failing condition enters the branch.
    template <class Test> bool condition(Test&& test) {
        bool result = true;
        step([&] { result = std::forward<Test>(test)(); });
        return result;
    }

    // The test that ends a loop: a failing test ends the loop.
    template <class Test> bool endTest(Test&& test) { return condition(std::forward<Test>(test)); }

    // 0 when no failure happened since the mode was entered or last cleared.
    std::int32_t lastCode() const noexcept { return lastFailure_ ? lastFailure_->code() : 0; }
    const QString& lastDescription() const noexcept {
        static const QString none;
        return lastFailure_ ? lastFailure_->description() : none;
    }
    void clear() noexcept { lastFailure_.reset(); }

private:
    std::optional<Failure> lastFailure_;
};

} // namespace spindrel
