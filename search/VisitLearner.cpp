/*
 * Gathers visits into batches on the calling thread and passes them through a bounded queue to a
 * worker that learns them in order. The batch being filled belongs to the caller alone, so the
 * mutex is taken once a batch, not once a visit. One condition variable wakes both sides: the
 * worker for new batches or closing, the caller for room or a failure.
 */
#include "search/VisitLearner.h"

#include <system_error>
#include <utility>

namespace spindrel::search {

namespace {

// Visits a batch; batches waiting at most, so that what is held stays small when learning is
// the slower.
constexpr std::size_t BatchVisits = 4096;
// At most 16 * 4096 = 65536 visits wait, besides the batch being filled and the one being learnt.
constexpr std::size_t MostWaiting = 16;

} // namespace

VisitLearner::VisitLearner(WalkLearning& learning) : learning_(learning) {
    filling_.reserve(BatchVisits);
    try {
        thread_ = std::thread([this] { learnBatches(); });
    } catch (const std::system_error&) {
        // Learnt as handed over.
    }
}

VisitLearner::~VisitLearner() {
    stop(true);
}

void VisitLearner::learn(std::int64_t place, const QString& url, std::int64_t finder,
                         std::int32_t relevance) {
    if (!thread_.joinable()) {
        learning_.learn(place, url, finder, relevance);
        return;
    }
    filling_.push_back(Visit{place, url, finder, relevance});
    if (filling_.size() >= BatchVisits)
        handOver();
}

void VisitLearner::handOver() {
    std::unique_lock lock(mutex_);
    // A failure must end this wait too: with the worker gone, a full queue would never drain.
    changed_.wait(lock, [&] { return waiting_.size() < MostWaiting || failure_; });
    if (failure_) {
        // The thread has stopped: what is left is not learnt, and finish says why.
        filling_.clear();
        return;
    }
    waiting_.push_back(std::exchange(filling_, Batch()));
    filling_.reserve(BatchVisits);
    changed_.notify_all();
}

void VisitLearner::learnBatches() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !waiting_.empty() || closed_; });
            // Closing alone still drains the queue; abandoning leaves the waiting batches
            // unlearnt.
            if (abandoned_ || waiting_.empty())
                return;
            batch = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
        }
        // Learning runs outside the lock, so the caller can queue batches meanwhile.
        try {
            for (const Visit& visit : batch)
                learning_.learn(visit.place, visit.url, visit.finder, visit.relevance);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
    }
}

void VisitLearner::stop(bool abandon) {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        abandoned_ = abandon;
        changed_.notify_all();
    }
    // A batch already taken is learnt to its end, or to a failure, before this returns.
    thread_.join();
}

void VisitLearner::finish() {
    if (thread_.joinable()) {
        if (!filling_.empty())
            handOver();
        stop(false);
    }
    // The join makes this read safe without the lock.
    if (failure_)
        std::rethrow_exception(failure_);
}

} // namespace spindrel::search
