/*
 * Weighs recent page answer times against the run's own work per visit, each kept in a small ring.
 */
#include "crawl/ForecastWorth.h"

#include <algorithm>

namespace spindrel::crawl {

void RecentValues::add(std::int64_t value) {
    // Wraps round, so the newest value replaces the oldest.
    values_[given_ % Kept] = value;
    ++given_;
}

std::int64_t RecentValues::middle() const {
    // A copy, because nth_element would scramble the ring's age order.
    std::array<std::int64_t, Kept> sorted = values_;
    std::nth_element(sorted.begin(), sorted.begin() + Kept / 2, sorted.end());
    return sorted[Kept / 2];
}

std::int64_t RecentValues::least() const {
    return *std::min_element(values_.begin(), values_.end());
}

void ForecastWorth::pageAnswered(std::chrono::microseconds answer) {
    answers_.add(answer.count());
}

void ForecastWorth::visitWorked(std::chrono::microseconds own) {
    visits_.add(own.count());
}

bool ForecastWorth::pays() const {
    // One quick answer is enough to refuse: answers of 5 and 90 ms against a middle visit of 10
    // give false.
    return answers_.known() && visits_.known() && answers_.least() > visits_.middle();
}

} // namespace spindrel::crawl
