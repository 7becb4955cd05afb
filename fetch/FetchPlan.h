#pragma once

#include "fetch/FetchLimits.h"
#include "fetch/FetchRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace spindrel::fetch {

// The fetches the crawl wants, in the order it will take their pages, and which of them run:
// the first ones that fit within the limits. A fetch that runs keeps running until its page is
// taken or it leaves the plan. One fetch can be pinned: the one a visit waits for, which runs
// whatever else must give way.
class FetchPlan {
public:
    // What the fetch thread must do so that the plan runs as decided.
    struct Changes {
        std::vector<std::pair<std::uint64_t, FetchRequest>> starts;
        std::vector<std::uint64_t> abandons;
    };

    // The plan becomes upcoming, in that order, behind the pinned fetch. A fetch already in the
    // plan for the same URL and time limit carries on; fetches not wanted any more leave.
    Changes replace(std::vector<FetchRequest> upcoming);
    // Pins the fetch of request, taken from the plan when it is there, else added in front:
    // sets pinnedId.
    Changes pin(FetchRequest request, std::uint64_t& pinnedId);
    // The pinned fetch's transfer ended without a page its visit can use: the fetch starts
    // again in its place, under a new pinnedId, keeping its share of the limits.
    Changes restart(std::uint64_t& pinnedId);
    // The pinned fetch's page was taken: it leaves the plan, and its place goes to the next.
    Changes taken();
    // Every fetch but the pinned one leaves the plan.
    Changes clear();
    // At most perHost fetches to one host run at once (MaxTransfersPerHost unless told).
    Changes setPerHost(std::size_t perHost);
    // The id of the running fetch ahead of url (not the pinned one), when there is one.
    std::optional<std::uint64_t> runningAhead(const QString& url) const;

private:
    struct Entry {
        std::uint64_t id = 0;
        FetchRequest request;
        std::string host;
        bool running = false;
    };

    Entry make(FetchRequest request);
    static void leave(Entry& entry, Changes& changes);
    Changes schedule(Changes changes);

    // The pinned fetch, when there is one, comes first.
    std::vector<Entry> entries_;
    bool pinned_ = false;
    std::size_t perHost_ = MaxTransfersPerHost;
    std::uint64_t nextId_ = 1;
};

// The host a request goes to, as "scheme://host:port" in lower case.
std::string HostOfTarget(const std::string& target);

} // namespace spindrel::fetch
