#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace spindrel::crawl {

// The last few values given: their middle, which one slow commit does not move, and their
// least.
class RecentValues {
public:
    void add(std::int64_t value);
    // None until Kept values were given.
    bool known() const { return given_ >= Kept; }
    std::int64_t middle() const;
    std::int64_t least() const;

    static constexpr std::size_t Kept = 9;

private:
    std::array<std::int64_t, Kept> values_{};
    std::size_t given_ = 0;
};

// Whether the forecast of the next visits is worth working out in this run: only while a page
// nobody fetched ahead would keep its visit waiting longer than a visit's own work takes (the
// forecast's work is part of the visit's). Behind a slow server a page's answer takes many
// times a visit; on a fast one answers come sooner than the visits store them, and the
// fetches ahead keep up without it. Both are measured as the run goes; until each is known
// the forecast is not worked out. What the server takes is the least of the recent answers'
// waits for their first byte: the body's reading is the fetching thread's work, and a
// transfer whose thread waited for the processor (the visits keep it busy) took longer than
// the server, never less.
class ForecastWorth {
public:
    // A page was fetched, its answer's first byte coming answer after its request.
    void pageAnswered(std::chrono::microseconds answer);
    // A visit took own, the waits for its page and its host's robots.txt left out.
    void visitWorked(std::chrono::microseconds own);
    bool pays() const;

private:
    RecentValues answers_;
    RecentValues visits_;
};

} // namespace spindrel::crawl
