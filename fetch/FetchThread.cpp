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

// Connections kept open for reuse once their transfers are done.
constexpr long KeptConnections = 2 * long(MaxTransfersInFlight);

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
    thread_ = std::thread([this] { run(); });
}

FetchThread::~FetchThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
}

void FetchThread::wake() {
    curl_multi_wakeup(multi_.get());
}

void FetchThread::start(std::uint64_t id, FetchRequest request) {
    // The fetch thread gets text of its own: no string of the asking thread's rows is counted
    // from two threads.
    request.url = QString(request.url.constData(), request.url.size());
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(Command{Command::Kind::Start, id, std::move(request)});
    }
    wake();
}

void FetchThread::abandon(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        results_.erase(id);
        commands_.push_back(Command{Command::Kind::Abandon, id, std::nullopt});
    }
    wake();
}

void FetchThread::claim(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(Command{Command::Kind::Claim, id, std::nullopt});
    }
    wake();
}

void FetchThread::setPerHost(std::size_t perHost) {
    {
        std::lock_guard lock(mutex_);
        spacing_.perHost = std::max<std::size_t>(1, perHost);
    }
    wake();
}

std::optional<FetchOutcome> FetchThread::take(std::uint64_t id, std::chrono::milliseconds wait,
                                              bool wakeOnAnyEnd) {
    std::unique_lock lock(mutex_);
    auto found = results_.end();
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
    {
        std::lock_guard lock(mutex_);
        spacing_ = Spacing{spacing_.perHost, gap, honourRetryAfter, {}, {}};
    }
    wake();
}

void FetchThread::slowHost(const std::string& host, std::chrono::milliseconds gap) {
    {
        std::lock_guard lock(mutex_);
        auto& hostGap = spacing_.hostGaps[host];
        hostGap = std::max(hostGap, gap);
    }
    wake();
}

void FetchThread::requestStarted(const std::string& host) {
    std::lock_guard lock(mutex_);
    spacing_.lastStarts[host] = Clock::now();
}

Clock::time_point FetchThread::startDue(const std::string& host) const {
    const auto last = spacing_.lastStarts.find(host);
    if (last == spacing_.lastStarts.end())
        return Clock::time_point::min();
    std::chrono::milliseconds gap = spacing_.gap;
    if (const auto own = spacing_.hostGaps.find(host); own != spacing_.hostGaps.end())
        gap = std::max(gap, own->second);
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
        ended_.push_back(EndedFetch{id, outcome.noRequestMade});
        endedWithoutRequest_ = endedWithoutRequest_ || outcome.noRequestMade;
        anyEnded_.store(true, std::memory_order_release);
        results_.insert_or_assign(id, std::move(outcome));
    }
    finished_.notify_all();
}

void FetchThread::run() {
    struct Running {
        std::unique_ptr<Transfer> transfer;
        Clock::time_point startedAt; // of the fetch's first request
        std::string host;            // the one this request talks to
        bool claimed = false;
    };
    CURLM* multi = multi_.get();
    std::map<std::uint64_t, Running> active;
    // Asked for, and waiting for their host's gap, in the order asked for.
    struct Waiting {
        std::uint64_t id;
        FetchRequest request;
        std::string host;
        std::optional<Hop> hop; // none: the first request, not yet started
        bool claimed = false;
    };
    std::deque<Waiting> waiting;
    std::vector<EasyHandle> spare;
    HoldUps holdUps;
    // Claimed by a visit before their start was asked for.
    std::set<std::uint64_t> claimedBeforeStart;

    auto detach = [&](auto found) {
        curl_multi_remove_handle(multi, found->second.transfer->handle());
        EasyHandle handle = found->second.transfer->release();
        if (spare.size() < MaxTransfersInFlight)
            spare.push_back(std::move(handle));
        active.erase(found);
    };
    auto ended = [&](auto found, FetchResult result) {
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
        holdUps.mark(outcome, running.startedAt);
        if (const std::string retryAfter = running.transfer->retryAfter(); !retryAfter.empty()) {
            std::lock_guard lock(mutex_);
            if (spacing_.honourRetryAfter)
                if (const auto wait = RetryAfterWait(retryAfter)) {
                    auto& hostGap = spacing_.hostGaps[running.host];
                    hostGap = std::max(hostGap, *wait);
                }
        }
        post(found->first, std::move(outcome));
        detach(found);
    };
    auto begin = [&](Waiting start) {
        const std::uint64_t id = start.id;
        FetchRequest& request = start.request;
        try {
            EasyHandle handle;
            if (!spare.empty()) {
                handle = std::move(spare.back());
                spare.pop_back();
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
                                           start.claimed ? nullptr : &budget_);
            if (curl_multi_add_handle(multi, transfer->handle()) != CURLM_OK)
                throw Failure(TransferFailedCode,
                              QStringLiteral("The transfer of %1 could not be started.")
                                  .arg(transfer->request().url));
            active.emplace(
                id, Running{std::move(transfer), startedAt, std::move(start.host), start.claimed});
        } catch (const Failure& failure) {
            post(id, FetchOutcome{failure, FetchDetails{}, Clock::now()});
        } catch (const std::bad_alloc&) {
            post(id, FetchOutcome{
                         Failure(OutOfMemoryCode, QStringLiteral("Out of memory while fetching a "
                                                                 "page.")),
                         FetchDetails{}, Clock::now()});
        }
    };

    // The latest moment the thread is due back from its wait for the transfers.
    Clock::time_point due = Clock::now();
    for (;;) {
        const Clock::time_point awake = Clock::now();
        holdUps.note(due, awake);
        std::deque<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            commands.swap(commands_);
        }
        for (Command& command : commands) {
            if (command.kind == Command::Kind::Start) {
                std::string host = HostOfTarget(command.start->target);
                Waiting start{command.id, std::move(*command.start), std::move(host), {}, false};
                // The visit's request, claimed before it was started, goes first at its host.
                start.claimed = claimedBeforeStart.erase(command.id) > 0;
                if (start.claimed)
                    waiting.push_front(std::move(start));
                else
                    waiting.push_back(std::move(start));
                continue;
            }
            if (command.kind == Command::Kind::Claim) {
                bool known = false;
                // The visit's request goes first at its host.
                if (auto found = std::find_if(waiting.begin(), waiting.end(),
                                              [&](const Waiting& w) { return w.id == command.id; });
                    found != waiting.end()) {
                    Waiting claimed = std::move(*found);
                    claimed.claimed = true;
                    waiting.erase(found);
                    waiting.push_front(std::move(claimed));
                    known = true;
                }
                if (auto found = active.find(command.id); found != active.end()) {
                    found->second.claimed = true;
                    found->second.transfer->claim();
                    known = true;
                }
                std::lock_guard lock(mutex_);
                if (auto found = results_.find(command.id); found != results_.end()) {
                    found->second.held.reset();
                    known = true;
                }
                if (!known)
                    claimedBeforeStart.insert(command.id);
                continue;
            }
            claimedBeforeStart.erase(command.id);
            std::erase_if(waiting, [&](const Waiting& w) { return w.id == command.id; });
            if (auto found = active.find(command.id); found != active.end())
                detach(found);
            // A result posted before the abandon was seen is not wanted either.
            std::lock_guard lock(mutex_);
            results_.erase(command.id);
        }

        // Each host's requests start in the order asked for, each once its host's gap is over
        // and fewer than its limit of transfers talk to it; the visit's request goes first.
        std::map<std::string, std::size_t> talking;
        for (const auto& [id, running] : active)
            ++talking[running.host];
        std::size_t perHost = 1;
        {
            std::lock_guard lock(mutex_);
            perHost = spacing_.perHost;
        }
        Clock::time_point nextStart = Clock::time_point::max();
        {
            std::vector<std::string> heldHosts;
            std::vector<Waiting> due;
            {
                std::lock_guard lock(mutex_);
                const Clock::time_point now = Clock::now();
                for (auto it = waiting.begin(); it != waiting.end();) {
                    const bool held =
                        std::find(heldHosts.begin(), heldHosts.end(), it->host) != heldHosts.end();
                    const bool full = talking[it->host] >= perHost;
                    const Clock::time_point at = held || full ? now : startDue(it->host);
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
                    spacing_.lastStarts[it->host] = now;
                    ++talking[it->host];
                    due.push_back(std::move(*it));
                    it = waiting.erase(it);
                }
            }
            for (Waiting& start : due)
                begin(std::move(start));
        }

        int running = 0;
        const bool performed = curl_multi_perform(multi, &running) == CURLM_OK;
        const Clock::time_point performedAt = Clock::now();
        holdUps.note(awake, performedAt);
        if (!performed) {
            // Nothing of the group can be trusted any more: every transfer ends with a failure.
            while (!active.empty())
                ended(active.begin(), active.begin()->second.transfer->brokeDown());
        }
        int pending = 0;
        bool placesFreed = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode code = message->data.result;
            for (auto found = active.begin(); found != active.end(); ++found) {
                if (found->second.transfer.get() != done)
                    continue;
                if (std::optional<Hop> next = done->redirect(code)) {
                    // The next request waits its turn at the host it goes to, ahead of the
                    // fetches asked for later.
                    std::string host = HostOfTarget(next->target);
                    Waiting hop{found->first, done->request(), std::move(host), std::move(next),
                                found->second.claimed};
                    detach(found);
                    waiting.push_front(std::move(hop));
                    placesFreed = true;
                    break;
                }
                // The body is decoded here, away from the windows.
                ended(found, done->finish(code));
                placesFreed = true;
                break;
            }
        }
        holdUps.note(performedAt, Clock::now());
        holdUps.passed();

        long waitMs = IdleWaitMs;
        long timerMs = -1;
        if (curl_multi_timeout(multi, &timerMs) == CURLM_OK && timerMs >= 0)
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
        if (placesFreed && !waiting.empty())
            pollMs = 0, waitMs = 0;
        due = Clock::now() + std::chrono::milliseconds(waitMs);
        curl_multi_poll(multi, nullptr, 0, pollMs, nullptr);
    }

    while (!active.empty())
        detach(active.begin());
}

} // namespace spindrel::fetch
