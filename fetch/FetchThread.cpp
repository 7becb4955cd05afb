/*
 * Carries requests from an asking thread to a fetch thread and finished outcomes back, all under
 * one mutex. Starts, claims and abandons are queued as commands, which the fetch loop swaps out at
 * the top of each pass; spacing settings are changed in place and read by that loop. The loop
 * hands each outcome to post, which files it by id for take and also lists the id for takeEnded.
 * The two are emptied separately, so taking an outcome does not clear its entry in the ended list.
 */
#include "fetch/FetchThread.h"

#include "failure/FetchFailures.h"
#include "fetch/FetchLimits.h"
#include "fetch/FetchPlan.h"
#include "fetch/Politeness.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace spindrel::fetch {
namespace {

// Connections kept open for reuse once their transfers are done.
constexpr long KeptConnections = 2 * long(MaxTransfersInFlight);

using Clock = std::chrono::steady_clock;

void setMultiOption(CURLM* multi, CURLMoption option, long value) {
    if (curl_multi_setopt(multi, option, value) != CURLM_OK)
        RefuseSetting(static_cast<int>(option));
}

} // namespace

FetchThread::FetchThread() {
    InitialiseTransfers();
    multi_.reset(curl_multi_init());
    if (!multi_)
        throw Failure(TransferFailedCode,
                      QStringLiteral("The transfer control could not be created."));
    setMultiOption(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    setMultiOption(multi_.get(), CURLMOPT_MAXCONNECTS, KeptConnections);
    // Started last, because the loop uses the multi handle from its first pass and its options
    // must be set by then.
    thread_ = std::thread([this] { run(); });
}

FetchThread::~FetchThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Sent without asking wakeDue, so the loop leaves its poll and sees the stop flag. It then
    // quits before taking queued commands, and running transfers are detached without an outcome.
    wake();
    thread_.join();
}

void FetchThread::wake() {
    curl_multi_wakeup(multi_.get());
}

// Two starts queued before the next pass send one wake-up: the first call answers true, the second
// false. The loop clears the flag under the same lock that hands it the commands, so none is left
// without a wake-up.
bool FetchThread::wakeDue() {
    const bool due = !wakePending_;
    wakePending_ = true;
    return due;
}

void FetchThread::start(std::uint64_t id, FetchRequest request) {
    // The fetch thread gets text of its own: no string of the asking thread's rows is counted
    // from two threads.
    request.url = QString(request.url.constData(), request.url.size());
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(Command{Command::Kind::Start, id, std::move(request)});
        due = wakeDue();
    }
    if (due)
        wake();
}

void FetchThread::abandon(std::uint64_t id) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        results_.erase(id);
        commands_.push_back(Command{Command::Kind::Abandon, id, std::nullopt});
        due = wakeDue();
    }
    if (due)
        wake();
}

void FetchThread::claim(std::uint64_t id) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        // A transfer that has ended is claimed here: its page stops counting as held ahead,
        // and the fetch thread, which has nothing left to do for it, is not woken.
        if (const auto ended = results_.find(id); ended != results_.end()) {
            ended->second.held.reset();
            return;
        }
        commands_.push_back(Command{Command::Kind::Claim, id, std::nullopt});
        due = wakeDue();
    }
    if (due)
        wake();
}

void FetchThread::setPerHost(std::size_t perHost) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        // A limit of 0 would make every host count as full, and no request would ever start.
        spacing_.perHost = std::max<std::size_t>(1, perHost);
        due = wakeDue();
    }
    if (due)
        wake();
}

std::optional<FetchOutcome> FetchThread::take(std::uint64_t id, std::chrono::milliseconds wait,
                                              bool wakeOnAnyEnd) {
    std::unique_lock lock(mutex_);
    auto found = results_.end();
    // The flag for an end without a request stays set until takeEnded clears it; until then, a
    // take for an unfinished id returns empty at once instead of waiting.
    finished_.wait_for(lock, wait, [&] {
        found = results_.find(id);
        return found != results_.end() || endedWithoutRequest_ || (wakeOnAnyEnd && !ended_.empty());
    });
    if (found == results_.end())
        return std::nullopt;
    FetchOutcome outcome = std::move(found->second);
    results_.erase(found);
    return outcome;
}

std::optional<QString> FetchThread::textOf(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = results_.find(id);
    if (found == results_.end() || found->second.deferred)
        return std::nullopt;
    if (const QString* text = std::get_if<QString>(&found->second.result))
        return *text;
    return std::nullopt;
}

void FetchThread::resetSpacing(std::chrono::milliseconds gap, bool honourRetryAfter) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        // The per-host limit is carried over. With the start times gone, each host's next request
        // is due at once.
        spacing_ = Spacing{spacing_.perHost, gap, honourRetryAfter, {}, {}};
        due = wakeDue();
    }
    if (due)
        wake();
}

void FetchThread::slowHost(const std::string& host, std::chrono::milliseconds gap) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        auto& hostGap = spacing_.hostGaps[host];
        // Only widens: after 2000 ms, a call with 500 ms leaves 2000.
        hostGap = std::max(hostGap, gap);
        due = wakeDue();
    }
    if (due)
        wake();
}

// Needs no wake-up, since it can only postpone starts.
void FetchThread::requestStarted(const std::string& host) {
    std::lock_guard lock(mutex_);
    spacing_.lastStarts[host] = Clock::now();
}

// Takes no lock itself: the loop calls it with the mutex already held, and locking again would
// deadlock.
Clock::time_point FetchThread::startDue(const std::string& host) const {
    const auto last = spacing_.lastStarts.find(host);
    if (last == spacing_.lastStarts.end())
        return Clock::time_point::min();
    std::chrono::milliseconds gap = spacing_.gap;
    if (const auto own = spacing_.hostGaps.find(host); own != spacing_.hostGaps.end())
        gap = std::max(gap, own->second);
    // With a general gap of 1 s and a host gap of 3 s, a start at 10 s makes the next one due at
    // 13 s.
    return last->second + gap;
}

std::vector<EndedFetch> FetchThread::takeEnded() {
    std::vector<EndedFetch> ended;
    std::lock_guard lock(mutex_);
    ended.swap(ended_);
    endedWithoutRequest_ = false;
    anyEnded_.store(false, std::memory_order_release);
    return ended;
}

void FetchThread::post(std::uint64_t id, FetchOutcome outcome) {
    {
        std::lock_guard lock(mutex_);
        // Must come before the outcome is moved into the results below.
        ended_.push_back(EndedFetch{id, outcome.noRequestMade});
        endedWithoutRequest_ = endedWithoutRequest_ || outcome.noRequestMade;
        anyEnded_.store(true, std::memory_order_release);
        results_.insert_or_assign(id, std::move(outcome));
        endedCount_.fetch_add(1, std::memory_order_acq_rel);
    }
    finished_.notify_all();
}

} // namespace spindrel::fetch
