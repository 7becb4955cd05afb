#pragma once

#include "search/WalkLearning.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace spindrel::search {

// Hands a walk's stored visits to its learning on a thread of its own, so that a run's start
// reads them from the file and learns them at once. The visits are learnt in the order handed
// over; until finish returns, nothing else may touch the learning. Without a thread, each
// visit is learnt as it is handed over.
class VisitLearner {
public:
    explicit VisitLearner(WalkLearning& learning);
    // A learner not finished (a read that failed) stops at once; what it learnt is let be.
    ~VisitLearner();
    VisitLearner(const VisitLearner&) = delete;
    VisitLearner& operator=(const VisitLearner&) = delete;

    void learn(std::int64_t place, const QString& url, std::int64_t finder, std::int32_t relevance);
    // Waits until every visit handed over is learnt, and raises again what learning raised.
    void finish();

private:
    struct Visit {
        std::int64_t place = 0;
        QString url;
        std::int64_t finder = 0;
        std::int32_t relevance = 0;
    };
    using Batch = std::vector<Visit>;

    void handOver();
    void learnBatches();
    void stop(bool abandon);

    WalkLearning& learning_;
    Batch filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> waiting_;
    bool closed_ = false;
    bool abandoned_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace spindrel::search
