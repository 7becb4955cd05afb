#include "toolkit/WorkBesidePump.h"

#include "toolkit/EventPump.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace spindrel::ui {

namespace {

// Half the program pump's interval: a pump that comes too soon does nothing, so the windows are
// served at the pump's own pace.
constexpr std::chrono::milliseconds PumpEvery{2};

} // namespace

void RunBesidePump(EventPump& pump, const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::exception_ptr thrown;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard lock(mutex);
            over = true;
            ended.notify_one();
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    {
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, PumpEvery, [&] { return over; })) {
            lock.unlock();
            try {
                pump.pumpEvents();
            } catch (...) {
                // The work is still using what the caller lent it: it ends first.
                lock.lock();
                ended.wait(lock, [&] { return over; });
                lock.unlock();
                worker.join();
                throw;
            }
            lock.lock();
        }
    }
    worker.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace spindrel::ui
