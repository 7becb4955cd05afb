#include "fetch/Fetcher.h"

#include "failure/Failure.h"
#include "fetch/FetchLimits.h"
#include "fetch/FetchPlan.h"
#include "fetch/FetchThread.h"
#include "fetch/Politeness.h"
#include "fetch/UserAgent.h"
#include "toolkit/EventPump.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace spindrel::fetch {
namespace {

// How long one wait for a transfer lasts before the windows get their turn.
constexpr std::chrono::milliseconds PollWait{25};

using Clock = std::chrono::steady_clock;

// Whether a visit that began at visitBegan fetches its page again instead of taking the
// outcome of a transfer made ahead. A transfer that failed before the visit began is not what
// a fetch at the visit would give: the connection may have broken only then, or its time ran
// out while the program was stopped. Kept are a failure while the visit waited, what the
// server answered (a status, a type, a size, redirects), a first connection that could not be
// made (its name not found, or refused: the visit's own would be told the same, in the same
// words, and a crawl that may go to any host meets many such), and a time-out the program
// watched to the end of its limit: a fetch at the visit would meet that silence again, and
// waiting for it twice would double every stall on a host that never answers.
bool fetchedAgainAtVisit(const FetchOutcome& outcome, Clock::time_point visitBegan) {
    // A page fetched ahead that gave way is fetched at its visit.
    if (outcome.deferred)
        return true;
    const auto* failure = std::get_if<Failure>(&outcome.result);
    if (failure == nullptr || outcome.noRequestMade)
        return false;
    // A time-out the program did not watch through may be the stop's, whenever it came: a
    // transfer made ahead or the visit's own one is made again, with a time limit of its own.
    if (failure->code() == RequestTimedOutCode)
        return outcome.heldUp;
    if (outcome.endedBy >= visitBegan)
        return false;
    switch (failure->code()) {
    case TransferFailedCode:
    case OutOfMemoryCode:
        return true;
    default:
        return false;
    }
}

class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

} // namespace

struct Fetcher::Impl {
    FetchThread thread;
    FetchPlan plan;
    std::optional<std::chrono::milliseconds> timeoutOverride;
    bool fetchAhead = FetchAheadByDefault;
    bool busy = false;
    int loopbackPort = 0;  // tests only: where every connection goes
    std::string userAgent; // empty: the program's own

    FetchRequest request(const QString& url, long limitMs) const {
        FetchRequest made = MakeFetchRequest(url, limitMs);
        made.loopbackPort = loopbackPort;
        made.userAgent = userAgent;
        return made;
    }

    long timeoutMs(int requestTimeoutSeconds) const {
        if (timeoutOverride)
            return static_cast<long>(
                std::max<std::chrono::milliseconds::rep>(timeoutOverride->count(), 1));
        return requestTimeoutSeconds > 0 ? static_cast<long>(requestTimeoutSeconds) * 1000L : 0L;
    }

    void apply(FetchPlan::Changes changes) {
        for (const std::uint64_t id : changes.abandons)
            thread.abandon(id);
        for (auto& [id, request] : changes.starts)
            thread.start(id, std::move(request));
    }

    // The places of the transfers that ended go to the next fetches of the plan.
    void keepAhead() {
        if (!thread.anyEnded())
            return;
        const std::vector<EndedFetch> ended = thread.takeEnded();
        if (!ended.empty())
            apply(plan.ended(ended));
    }

    FetchOutcome wait(std::uint64_t id, ui::EventPump& pump) {
        // The fetch looks synchronous to the crawl, but the windows keep being served, and
        // each transfer that ends meanwhile makes way for the next one ahead at once (when
        // one waits for its place: waking for nothing costs a loopback crawl its pace).
        Clock::time_point pumped = Clock::now();
        for (;;) {
            keepAhead();
            if (std::optional<FetchOutcome> outcome =
                    thread.take(id, PollWait, plan.waitsForAPlace()))
                return std::move(*outcome);
            if (const Clock::time_point now = Clock::now(); now - pumped >= PollWait) {
                pumped = now;
                pump.pumpEvents();
            }
        }
    }

    Fetcher::Page fetch(const QString& url, int requestTimeoutSeconds, ui::EventPump& pump);
};

Fetcher::Page Fetcher::Impl::fetch(const QString& url, int requestTimeoutSeconds,
                                   ui::EventPump& pump) {
    if (busy)
        throw Failure(TransferBusyCode,
                      QStringLiteral("A fetch is already waiting; %1 was not fetched.").arg(url));
    BusyGuard guard(busy);
    FetchRequest wanted = request(url, timeoutMs(requestTimeoutSeconds));

    const Clock::time_point visitBegan = Clock::now();
    std::uint64_t id = 0;
    // Claimed before it is started, so that the visit's own transfer is never one made ahead,
    // not even for a moment: its page must not give way to the bytes held ahead.
    FetchPlan::Changes pinned = plan.pin(std::move(wanted), id);
    thread.claim(id);
    apply(std::move(pinned));
    FetchOutcome outcome;
    try {
        outcome = wait(id, pump);
        while (fetchedAgainAtVisit(outcome, visitBegan)) {
            // With a time limit of its own from now, as a fetch at the visit has.
            FetchPlan::Changes restarted = plan.restart(id);
            thread.claim(id);
            apply(std::move(restarted));
            outcome = wait(id, pump);
        }
    } catch (...) {
        thread.abandon(id);
        apply(plan.taken());
        throw;
    }
    // Its place goes to the next link of the plan.
    apply(plan.taken());
    return Fetcher::Page{std::move(outcome.result), std::move(outcome.details)};
}

Fetcher::Fetcher() : impl_(std::make_unique<Impl>()) {}

Fetcher::~Fetcher() = default;

QString Fetcher::fetch(const QString& url, ui::EventPump& pump) {
    Page page = impl_->fetch(url, RequestTimeout, pump);
    if (Failure* failure = std::get_if<Failure>(&page.result))
        throw std::move(*failure);
    return std::move(std::get<QString>(page.result));
}

Fetcher::Page Fetcher::fetchPage(const QString& url, ui::EventPump& pump) {
    try {
        Page page = impl_->fetch(url, RequestTimeout, pump);
        if (const auto* failure = std::get_if<Failure>(&page.result);
            failure != nullptr && page.details.failure == FetchFailure::None)
            page.details.failure = FailureOfCode(failure->code());
        return page;
    } catch (const Failure& refused) {
        Page page{refused, FetchDetails{}};
        page.details.failure = FailureOfCode(refused.code());
        return page;
    }
}

void Fetcher::FetchAhead(const std::vector<QString>& upcoming, int requestTimeoutSeconds) {
    Impl& d = *impl_;
    if (!d.fetchAhead)
        return;
    try {
        d.keepAhead();
        const long limit = d.timeoutMs(requestTimeoutSeconds);
        d.apply(d.plan.replace(upcoming, limit,
                               [&](const QString& url) { return d.request(url, limit); }));
    } catch (const std::bad_alloc&) {
        // Fetching ahead only saves time; the visits fetch what they need themselves.
        AbandonAhead();
    }
}

void Fetcher::FetchNext(const QString& url, int requestTimeoutSeconds) {
    Impl& d = *impl_;
    if (!d.fetchAhead || d.busy)
        return;
    try {
        d.keepAhead();
        d.apply(d.plan.pinAhead(d.request(url, d.timeoutMs(requestTimeoutSeconds))));
    } catch (const Failure&) {
        // Refused before any transfer: its visit's fetch refuses it the same way.
    } catch (const std::bad_alloc&) {
        AbandonAhead();
    }
}

std::vector<std::pair<QString, QString>> Fetcher::TextsFetchedAhead() const {
    return TextsFetchedAhead([](const QString&) { return true; });
}

std::vector<std::pair<QString, QString>>
Fetcher::TextsFetchedAhead(const std::function<bool(const QString& url)>& wanted) const {
    std::vector<std::pair<QString, QString>> texts;
    for (auto& [url, id] : impl_->plan.madeAhead())
        if (wanted(url))
            if (std::optional<QString> text = impl_->thread.textOf(id))
                texts.emplace_back(std::move(url), std::move(*text));
    return texts;
}

std::uint64_t Fetcher::TransfersEnded() const {
    return impl_->thread.endedCount();
}

void Fetcher::KeepFetchingAhead() {
    try {
        impl_->keepAhead();
    } catch (const std::bad_alloc&) {
        AbandonAhead();
    }
}

void Fetcher::AbandonAhead() {
    impl_->apply(impl_->plan.clear());
}

void Fetcher::HoldPlacesAhead(std::size_t places) {
    try {
        impl_->apply(impl_->plan.holdPlaces(places));
    } catch (const std::bad_alloc&) {
        AbandonAhead();
    }
}

std::size_t Fetcher::PlacesFreeAhead() const {
    return impl_->fetchAhead ? impl_->plan.placesFree() : 0;
}

long Fetcher::TimeoutMs(int requestTimeoutSeconds) const {
    return impl_->timeoutMs(requestTimeoutSeconds);
}

void Fetcher::SetPoliteness(const Politeness& politeness) {
    Impl& d = *impl_;
    d.userAgent = politeness.userAgent;
    d.thread.resetSpacing(politeness.delay, politeness.honourRetryAfter);
    d.thread.setPerHost(std::max<std::size_t>(1, politeness.perHost));
    d.apply(d.plan.setPerHost(politeness.perHost));
}

void Fetcher::SlowHost(const QString& url, std::chrono::milliseconds gap) {
    try {
        impl_->thread.slowHost(HostOfTarget(MakeFetchRequest(url, 0).target), gap);
    } catch (const Failure&) {
        // A URL that is not fetched has no host to slow.
    }
}

void Fetcher::NoteRequestStarted(const QString& url) {
    try {
        impl_->thread.requestStarted(HostOfTarget(MakeFetchRequest(url, 0).target));
    } catch (const Failure&) {
    }
}

std::string Fetcher::UserAgent() const {
    return impl_->userAgent.empty() ? ProgramUserAgent().toStdString() : impl_->userAgent;
}

void Fetcher::setTimeoutOverrideForTesting(std::chrono::milliseconds timeout) {
    impl_->timeoutOverride = timeout;
}

void Fetcher::routeToLoopbackForTesting(int port) {
    impl_->loopbackPort = port;
}

std::size_t Fetcher::peakHeldAheadForTesting() const {
    return impl_->thread.peakHeldAhead();
}

void Fetcher::setFetchAheadForTesting(bool on) {
    impl_->fetchAhead = on;
    if (!on)
        AbandonAhead();
}

} // namespace spindrel::fetch
