#include "fetch/FetchThread.h"

#include "failure/FetchFailures.h"
#include "fetch/FetchLimits.h"
#include "fetch/FetchPlan.h"
#include "fetch/Politeness.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace spindrel::fetch {
namespace {

// How long the fetch thread sleeps when nothing happens; new work and the library's own
// timers wake it earlier.
constexpr int IdleWaitMs = 1000;

using Clock = std::chrono::steady_clock;

// A stretch longer than this in which the fetch thread was not where it should be (back from
// its wait, or done with a pass) means it was held up: the process was stopped, or starved.
constexpr std::chrono::milliseconds HoldUpAfter{500};

// The stretch in which the fetch thread was recently held up, if any. Transfers that end in the
// pass that notices it or in the next (the library may have looked at the clock before the
// hold-up and see their time run out only then) ended, as far as anyone can tell, when it began.
class HoldUps {
public:
    // The thread was due at due and got there at arrived.
    void note(Clock::time_point due, Clock::time_point arrived) {
        if (arrived - due <= HoldUpAfter)
            return;
        from_ = passesLeft_ > 0 ? std::min(from_, due) : due;
        to_ = passesLeft_ > 0 ? std::max(to_, arrived) : arrived;
        passesLeft_ = 2;
    }
    // A pass over the transfers is over.
    void passed() {
        if (passesLeft_ > 0)
            --passesLeft_;
    }
    // Marks the outcome of a transfer that started at startedAt and ends now.
    void mark(FetchOutcome& outcome, Clock::time_point startedAt) const {
        if (passesLeft_ == 0 || startedAt >= to_)
            return;
        outcome.heldUp = true;
        outcome.endedBy = std::max(startedAt, std::min(outcome.endedBy, from_));
    }

private:
    int passesLeft_ = 0;
    Clock::time_point from_;
    Clock::time_point to_;
};

} // namespace

// What the fetch thread alone keeps while it runs, and the steps of each of its passes: take
// the commands asked for, start the requests that are due, let the library move the transfers
// on, take those that are done, and wait for the next thing to do.
class FetchThread::Loop {
public:
    explicit Loop(FetchThread& owner) : owner_(owner), multi_(owner.multi_.get()) {}

    void run() {
        // The latest moment the thread is due back from its wait for the transfers.
        Clock::time_point due = Clock::now();
        for (;;) {
            const Clock::time_point awake = Clock::now();
            holdUps_.note(due, awake);
            std::deque<Command> commands;
            if (!takeCommands(commands))
                break;
            for (Command& command : commands)
                apply(command);
            const Clock::time_point nextStart = startDueRequests();
            const Clock::time_point performedAt = perform(awake);
            const bool placesFreed = takeDone();
            holdUps_.note(performedAt, Clock::now());
            holdUps_.passed();
            due = waitForWork(nextStart, placesFreed);
        }
        while (!active_.empty())
            detach(active_.begin());
    }

private:
    struct Running {
        std::unique_ptr<Transfer> transfer;
        Clock::time_point startedAt; // of the fetch's first request
        std::string host;            // the one this request talks to
        bool claimed = false;
    };
    using Active = std::map<std::uint64_t, Running>;
    // Asked for, and waiting for their host's gap, in the order asked for.
    struct Waiting {
        std::uint64_t id;
        FetchRequest request;
        std::string host;
        std::optional<Hop> hop; // none: the first request, not yet started
        bool claimed = false;
    };

    // Takes the commands asked for since the last pass; false once the thread is to stop.
    bool takeCommands(std::deque<Command>& commands) {
        std::lock_guard lock(owner_.mutex_);
        if (owner_.stopping_)
            return false;
        // Whatever is asked for from here on wakes the thread again.
        owner_.wakePending_ = false;
        commands.swap(owner_.commands_);
        return true;
    }

    void apply(Command& command) {
        switch (command.kind) {
        case Command::Kind::Start:
            queueStart(command);
            return;
        case Command::Kind::Claim:
            claim(command.id);
            return;
        case Command::Kind::Abandon:
            abandon(command.id);
            return;
        }
    }

    void queueStart(Command& command) {
        std::string host = HostOfTarget(command.start->target);
        Waiting start{command.id, std::move(*command.start), std::move(host), {}, false};
        // The visit's request, claimed before it was started, goes first at its host.
        start.claimed = claimedBeforeStart_.erase(command.id) > 0;
        if (start.claimed)
            waiting_.push_front(std::move(start));
        else
            waiting_.push_back(std::move(start));
    }

    void claim(std::uint64_t id) {
        bool known = false;
        // The visit's request goes first at its host.
        if (auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                      [&](const Waiting& w) { return w.id == id; });
            found != waiting_.end()) {
            Waiting claimed = std::move(*found);
            claimed.claimed = true;
            waiting_.erase(found);
            waiting_.push_front(std::move(claimed));
            known = true;
        }
        if (auto found = active_.find(id); found != active_.end()) {
            found->second.claimed = true;
            found->second.transfer->claim();
            known = true;
        }
        std::lock_guard lock(owner_.mutex_);
        if (auto found = owner_.results_.find(id); found != owner_.results_.end()) {
            found->second.held.reset();
            known = true;
        }
        if (!known)
            claimedBeforeStart_.insert(id);
    }

    void abandon(std::uint64_t id) {
        claimedBeforeStart_.erase(id);
        std::erase_if(waiting_, [&](const Waiting& w) { return w.id == id; });
        if (auto found = active_.find(id); found != active_.end())
            detach(found);
        // A result posted before the abandon was seen is not wanted either.
        std::lock_guard lock(owner_.mutex_);
        owner_.results_.erase(id);
    }

    // Each host's requests start in the order asked for, each once its host's gap is over and
    // fewer than its limit of transfers talk to it; the visit's request goes first. Answers
    // when the first of those that wait for a gap may start (max() when none does).
    Clock::time_point startDueRequests() {
        std::map<std::string, std::size_t> talking;
        for (const auto& [id, running] : active_)
            ++talking[running.host];
        std::size_t perHost = 1;
        {
            std::lock_guard lock(owner_.mutex_);
            perHost = owner_.spacing_.perHost;
        }
        Clock::time_point nextStart = Clock::time_point::max();
        std::vector<std::string> heldHosts;
        std::vector<Waiting> due;
        {
            std::lock_guard lock(owner_.mutex_);
            const Clock::time_point now = Clock::now();
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                const bool held =
                    std::find(heldHosts.begin(), heldHosts.end(), it->host) != heldHosts.end();
                const bool full = talking[it->host] >= perHost;
                const Clock::time_point at = held || full ? now : owner_.startDue(it->host);
                if (held || full || at > now) {
                    if (full)
                        heldHosts.push_back(it->host);
                    else if (!held) {
                        heldHosts.push_back(it->host);
                        nextStart = std::min(nextStart, at);
                    }
                    ++it;
                    continue;
                }
                owner_.spacing_.lastStarts[it->host] = now;
                ++talking[it->host];
                due.push_back(std::move(*it));
                it = waiting_.erase(it);
            }
        }
        for (Waiting& start : due)
            begin(std::move(start));
        return nextStart;
    }

    // Hands one request to the library; one that cannot be made ends its fetch with the reason.
    void begin(Waiting start) {
        const std::uint64_t id = start.id;
        FetchRequest& request = start.request;
        try {
            EasyHandle handle;
            if (!spare_.empty()) {
                handle = std::move(spare_.back());
                spare_.pop_back();
            } else {
                handle.reset(curl_easy_init());
                if (!handle)
                    throw Failure(TransferFailedCode, QStringLiteral("The transfer of %1 "
                                                                     "could not be made.")
                                                          .arg(request.url));
            }
            Hop hop = start.hop ? std::move(*start.hop) : Hop{request.target};
            const Clock::time_point startedAt = hop.firstStart;
            auto transfer =
                std::make_unique<Transfer>(std::move(handle), std::move(request), std::move(hop),
                                           start.claimed ? nullptr : &owner_.budget_);
            if (curl_multi_add_handle(multi_, transfer->handle()) != CURLM_OK)
                throw Failure(TransferFailedCode,
                              QStringLiteral("The transfer of %1 could not be started.")
                                  .arg(transfer->request().url));
            active_.emplace(
                id, Running{std::move(transfer), startedAt, std::move(start.host), start.claimed});
        } catch (const Failure& failure) {
            owner_.post(id, FetchOutcome{failure, FetchDetails{}, Clock::now()});
        } catch (const std::bad_alloc&) {
            owner_.post(id,
                        FetchOutcome{Failure(OutOfMemoryCode, QStringLiteral("Out of memory while "
                                                                             "fetching a page.")),
                                     FetchDetails{}, Clock::now()});
        }
    }

    // Lets the library move every transfer on; answers when it was done.
    Clock::time_point perform(Clock::time_point awake) {
        int running = 0;
        const bool performed = curl_multi_perform(multi_, &running) == CURLM_OK;
        const Clock::time_point performedAt = Clock::now();
        holdUps_.note(awake, performedAt);
        if (!performed) {
            // Nothing of the group can be trusted any more: every transfer ends with a failure.
            while (!active_.empty())
                end(active_.begin(), active_.begin()->second.transfer->brokeDown());
        }
        return performedAt;
    }

    // Takes the transfers the library is done with: a redirect's next request waits its turn,
    // anything else ends its fetch. Answers whether any place at a host was freed.
    bool takeDone() {
        int pending = 0;
        bool placesFreed = false;
        while (CURLMsg* message = curl_multi_info_read(multi_, &pending)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode code = message->data.result;
            for (auto found = active_.begin(); found != active_.end(); ++found) {
                if (found->second.transfer.get() != done)
                    continue;
                if (std::optional<Hop> next = done->redirect(code)) {
                    // The next request waits its turn at the host it goes to, ahead of the
                    // fetches asked for later.
                    std::string host = HostOfTarget(next->target);
                    Waiting hop{found->first, done->request(), std::move(host), std::move(next),
                                found->second.claimed};
                    detach(found);
                    waiting_.push_front(std::move(hop));
                    placesFreed = true;
                    break;
                }
                // The body is decoded here, away from the windows.
                end(found, done->finish(code));
                placesFreed = true;
                break;
            }
        }
        return placesFreed;
    }

    // Waits until the library's next timer, the next request's start or new work, whichever
    // comes first. Answers the latest moment the thread is due back.
    Clock::time_point waitForWork(Clock::time_point nextStart, bool placesFreed) {
        long waitMs = IdleWaitMs;
        long timerMs = -1;
        if (curl_multi_timeout(multi_, &timerMs) == CURLM_OK && timerMs >= 0)
            waitMs = std::min(waitMs, timerMs);
        int pollMs = IdleWaitMs;
        if (nextStart != Clock::time_point::max()) {
            const auto untilStart =
                std::chrono::ceil<std::chrono::milliseconds>(nextStart - Clock::now()).count();
            pollMs = int(std::clamp<long long>(untilStart, 0, IdleWaitMs));
            waitMs = std::min<long>(waitMs, pollMs);
        }
        // A request that waits for a place at its host, or a redirect's next request, starts on
        // the next pass, without a wait.
        if (placesFreed && !waiting_.empty())
            pollMs = 0, waitMs = 0;
        const Clock::time_point due = Clock::now() + std::chrono::milliseconds(waitMs);
        curl_multi_poll(multi_, nullptr, 0, pollMs, nullptr);
        return due;
    }

    // Ends the fetch of found with result: its outcome is posted, and its host's gap widened
    // as its Retry-After asks.
    void end(Active::iterator found, FetchResult result) {
        const Running& running = found->second;
        FetchDetails details = running.transfer->details(result);
        FetchOutcome outcome{std::move(result), std::move(details), Clock::now()};
        outcome.deferred = running.transfer->deferred();
        outcome.noRequestMade = running.transfer->hop().redirects == 0 &&
                                (outcome.details.failure == FetchFailure::Refused ||
                                 outcome.details.failure == FetchFailure::NameNotFound);
        outcome.held = running.transfer->takeHeld();
        const long limitMs = running.transfer->request().timeoutMs;
        const auto* failure = std::get_if<Failure>(&outcome.result);
        if (failure != nullptr && failure->code() == RequestTimedOutCode && limitMs > 0)
            outcome.endedBy =
                std::min(outcome.endedBy, running.startedAt + std::chrono::milliseconds(limitMs));
        holdUps_.mark(outcome, running.startedAt);
        if (const std::string retryAfter = running.transfer->retryAfter(); !retryAfter.empty()) {
            std::lock_guard lock(owner_.mutex_);
            if (owner_.spacing_.honourRetryAfter)
                if (const auto wait = RetryAfterWait(retryAfter)) {
                    auto& hostGap = owner_.spacing_.hostGaps[running.host];
                    hostGap = std::max(hostGap, *wait);
                }
        }
        owner_.post(found->first, std::move(outcome));
        detach(found);
    }

    // Takes the transfer of found from the library; its handle is kept for another.
    void detach(Active::iterator found) {
        curl_multi_remove_handle(multi_, found->second.transfer->handle());
        EasyHandle handle = found->second.transfer->release();
        if (spare_.size() < MaxTransfersInFlight)
            spare_.push_back(std::move(handle));
        active_.erase(found);
    }

    FetchThread& owner_;
    CURLM* multi_;
    Active active_;
    std::deque<Waiting> waiting_;
    std::vector<EasyHandle> spare_;
    HoldUps holdUps_;
    // Claimed by a visit before their start was asked for.
    std::set<std::uint64_t> claimedBeforeStart_;
};

void FetchThread::run() {
    Loop(*this).run();
}

} // namespace spindrel::fetch
