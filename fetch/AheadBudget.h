#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace spindrel::fetch {

// The most the pages fetched ahead of their visits may hold in all, as they arrive and once
// they are text; a page that would pass it is fetched at its visit instead. Small enough that
// the largest page's visit (its text held twice while it is scored) fits beside it in a run's
// 128 MiB.
inline constexpr std::size_t MaxBytesHeldAhead = 24 * 1024 * 1024;

// The bytes held by pages fetched ahead, charged by the fetch thread and given back by
// whichever thread lets a page go.
class AheadBudget {
public:
    explicit AheadBudget(std::size_t limit = MaxBytesHeldAhead) : limit_(limit) {}
    AheadBudget(const AheadBudget&) = delete;
    AheadBudget& operator=(const AheadBudget&) = delete;

    // Charges bytes when they fit within the limit; false, charging nothing, when they do not.
    bool charge(std::size_t bytes) {
        std::size_t held = held_.load();
        do {
            if (bytes > limit_ || held > limit_ - bytes)
                return false;
        } while (!held_.compare_exchange_weak(held, held + bytes));
        std::size_t peak = peak_.load();
        while (held + bytes > peak && !peak_.compare_exchange_weak(peak, held + bytes)) {
        }
        return true;
    }
    void release(std::size_t bytes) { held_.fetch_sub(bytes); }

    std::size_t held() const { return held_.load(); }
    // The most held at once so far.
    std::size_t peak() const { return peak_.load(); }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> peak_{0};
};

// A share of an AheadBudget, given back when it is let go.
class HeldBytes {
public:
    HeldBytes() = default;
    HeldBytes(AheadBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    HeldBytes(HeldBytes&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    HeldBytes& operator=(HeldBytes&& other) noexcept {
        if (this != &other) {
            reset();
            budget_ = std::exchange(other.budget_, nullptr);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~HeldBytes() { reset(); }

    void reset() {
        if (budget_ != nullptr)
            budget_->release(bytes_);
        budget_ = nullptr;
        bytes_ = 0;
    }

private:
    AheadBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
};

} // namespace spindrel::fetch
