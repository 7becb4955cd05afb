#pragma once

#include "fetch/AheadBudget.h"
#include "fetch/FetchLimits.h"
#include "fetch/FetchPlan.h"
#include "fetch/Transfer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace spindrel::fetch {

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// What a transfer came to, and when it ended as far as a visit waiting for it can tell.
struct FetchOutcome {
    FetchResult result;
    FetchDetails details;
    // The moment by which the transfer had ended: the end of its time limit for a time-out, the
    // moment the fetch thread stopped running for one that ended while the thread was held up
    // (the process stopped or starved), else the moment its end was seen.
    std::chrono::steady_clock::time_point endedBy;
    // Whether the transfer ended while the fetch thread was held up: the thread did not watch
    // it through, and a time-out may be the hold-up's, not the server's.
    bool heldUp = false;
    // Whether the transfer, fetched ahead, gave way because its page did not fit the bytes
    // held ahead.
    bool deferred = false;
    // Whether no request reached any server: the first connection could not be made (the name
    // was not found, or the connection was refused).
    bool noRequestMade = false;
    // The page's share of the bytes held ahead, until the visit takes it.
    HeldBytes held{};
};

// Runs transfers on a thread of its own, many at once over shared connections, and hands their
// results to the thread that asked for them. Every call comes from that one asking thread; the
// transfer library is used only on the fetch thread (it is woken through the library's own
// thread-safe wake-up).
class FetchThread {
public:
    FetchThread();
    ~FetchThread();
    FetchThread(const FetchThread&) = delete;
    FetchThread& operator=(const FetchThread&) = delete;

    // Begins fetching request under id; the time limit runs from now. Each request of it (the
    // first, and each a redirect leads to) waits until fewer than the per-host limit of
    // transfers are talking to its host.
    void start(std::uint64_t id, FetchRequest request);
    // A visit waits for the transfer of id: its requests go first at their hosts, and its page
    // is not held ahead. A claim may come before the start of id: the transfer is then never
    // one made ahead.
    // Every other transfer's page is held ahead: it gives way (deferred) rather than hold more
    // than MaxBytesHeldAhead with the others.
    void claim(std::uint64_t id);
    // At most perHost transfers talk to one host at once.
    void setPerHost(std::size_t perHost);
    // The most bytes the pages fetched ahead held at once so far.
    std::size_t peakHeldAhead() const { return budget_.peak(); }
    // Ends the transfer of id at once (its connection is closed when the response was still
    // coming) and forgets its result.
    void abandon(std::uint64_t id);
    // What the transfer of id came to once it has ended, waiting at most wait for it. The wait
    // also ends as soon as another transfer ends without a request made, and with
    // wakeOnAnyEnd as soon as any other ends (see takeEnded).
    std::optional<FetchOutcome> take(std::uint64_t id, std::chrono::milliseconds wait,
                                     bool wakeOnAnyEnd = false);
    // The transfers that ended since the last call, in the order they ended.
    std::vector<EndedFetch> takeEnded();
    // Whether takeEnded would give any: cheap enough for every event pump of a crawl.
    bool anyEnded() const { return anyEnded_.load(std::memory_order_acquire); }
    // How many transfers have ended (with a result posted) since the thread began.
    std::uint64_t endedCount() const { return endedCount_.load(std::memory_order_acquire); }
    // The text the transfer of id ended with, left where it is, when it has ended with one.
    std::optional<QString> textOf(std::uint64_t id);

    // Spacing of the requests to each host (scheme, host and port, as HostOfTarget gives it):
    // a transfer starts no sooner than gap after the start of the one before it to its host,
    // and those that wait start in the order they were asked for. resetSpacing sets the gap of
    // every host and forgets every host's own gap and every start so far; with
    // honourRetryAfter, a 429 or 503 answer with Retry-After widens its host's gap to what it
    // asks for. slowHost widens one host's gap; requestStarted counts a request to host made
    // elsewhere as started now.
    void resetSpacing(std::chrono::milliseconds gap, bool honourRetryAfter);
    void slowHost(const std::string& host, std::chrono::milliseconds gap);
    void requestStarted(const std::string& host);

private:
    struct Command {
        enum class Kind { Start, Abandon, Claim } kind;
        std::uint64_t id;
        std::optional<FetchRequest> start;
    };

    // The fetch thread's own state and the steps of its passes (FetchThreadLoop.cpp).
    class Loop;
    void run();
    // When the next request to host may start (guarded by mutex_).
    std::chrono::steady_clock::time_point startDue(const std::string& host) const;
    void post(std::uint64_t id, FetchOutcome outcome);
    void wake();
    // Under mutex_, after a change the fetch thread must see: whether to wake it, which is not
    // needed while a wake-up sent earlier has not yet been taken by a pass of the thread.
    bool wakeDue();

    // Made before the fetch thread starts; then used only there, but for the library's own
    // thread-safe wake-up.
    MultiHandle multi_;

    // mutex_ guards commands_, results_, stopping_ and wakePending_, and nothing else; finished_ is
    // signalled under it when a result is posted.
    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<Command> commands_;                  // guarded by mutex_
    std::map<std::uint64_t, FetchOutcome> results_; // guarded by mutex_
    std::vector<EndedFetch> ended_;                 // guarded by mutex_: since takeEnded
    bool endedWithoutRequest_ = false;              // guarded by mutex_: one of ended_ made none
    std::atomic<bool> anyEnded_{false};             // ended_ is not empty
    std::atomic<std::uint64_t> endedCount_{0};      // results posted
    bool stopping_ = false;                         // guarded by mutex_
    bool wakePending_ = false; // guarded by mutex_: a wake-up sent that no pass has taken yet
    struct Spacing {
        std::size_t perHost = MaxTransfersPerHost;
        std::chrono::milliseconds gap{0};
        bool honourRetryAfter = false;
        std::map<std::string, std::chrono::milliseconds> hostGaps;
        std::map<std::string, std::chrono::steady_clock::time_point> lastStarts;
    } spacing_; // guarded by mutex_

    AheadBudget budget_;
    std::thread thread_;
};

} // namespace spindrel::fetch
