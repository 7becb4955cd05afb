#include "toolkit/WorkBesidePump.h"

#include "toolkit/EventPump.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace spindrel::ui {

namespace {

// Half the program pump's interval: a pump that comes too soon does nothing, so the windows are
// served at the pump's own pace.
constexpr std::chrono::milliseconds PumpEvery{2};

std::function<void()>& besidePumpHook() {
    static std::function<void()> hook;
    return hook;
}

// The works under way, and what each threw. The works end before it does.
class Works {
public:
    explicit Works(std::size_t count) {
        thrown_.reserve(count);
        threads_.reserve(count);
    }
    ~Works() {
        waitForAll();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // Starts work on a thread of its own; runs it at once when no thread can be made.
    void start(const std::function<void()>& work) {
        thrown_.emplace_back();
        std::exception_ptr& thrown = thrown_.back();
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            threads_.emplace_back([this, &work, &thrown] { run(work, thrown); });
        } catch (const std::system_error&) {
            run(work, thrown);
        }
    }

    // Waits for every work to end, with pump run every few milliseconds.
    void waitPumping(EventPump& pump) {
        std::unique_lock lock(mutex_);
        while (!ended_.wait_for(lock, PumpEvery, [&] { return running_ == 0; })) {
            lock.unlock();
            pump.pumpEvents();
            lock.lock();
        }
    }

    void rethrow() const {
        for (const std::exception_ptr& thrown : thrown_)
            if (thrown)
                std::rethrow_exception(thrown);
    }

private:
    void run(const std::function<void()>& work, std::exception_ptr& thrown) {
        try {
            if (besidePumpHook())
                besidePumpHook()();
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_all();
    }

    void waitForAll() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return running_ == 0; });
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0; // guarded by mutex_
    std::vector<std::thread> threads_;
    // One per work, in order; reserved, so that a running work's place never moves.
    std::vector<std::exception_ptr> thrown_;
};

} // namespace

void SetBesidePumpHookForTesting(std::function<void()> hook) {
    besidePumpHook() = std::move(hook);
}

void RunBesidePump(EventPump& pump, const std::function<void()>& work,
                   const std::function<void()>& alongside) {
    Works works(alongside ? 2 : 1);
    works.start(work);
    if (alongside)
        works.start(alongside);
    // A pump that throws leaves the works to end with works, before the failure goes on.
    works.waitPumping(pump);
    works.rethrow();
}

} // namespace spindrel::ui
