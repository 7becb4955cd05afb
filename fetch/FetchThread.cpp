#include "fetch/FetchThread.h"

#include "fetch/FetchFailures.h"
#include "fetch/FetchLimits.h"

#include <new>
#include <utility>
#include <vector>

namespace spindrel::fetch {
namespace {

// How long the fetch thread sleeps when nothing happens; new work and the library's own
// timers wake it earlier.
constexpr int IdleWaitMs = 1000;

// Connections kept open for reuse once their transfers are done.
constexpr long KeptConnections = 2 * long(MaxTransfersInFlight);

void setMultiOption(CURLM* multi, CURLMoption option, long value) {
    if (curl_multi_setopt(multi, option, value) != CURLM_OK)
        RefuseSetting(static_cast<int>(option));
}

} // namespace

FetchThread::FetchThread() {
    InitialiseTransfers();
    multi_.reset(curl_multi_init());
    if (!multi_)
        throw store::Failure(TransferFailedCode,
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
        commands_.push_back(Command{id, std::move(request)});
    }
    wake();
}

void FetchThread::abandon(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        results_.erase(id);
        commands_.push_back(Command{id, std::nullopt});
    }
    wake();
}

std::optional<FetchResult> FetchThread::take(std::uint64_t id, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    auto found = results_.end();
    finished_.wait_for(lock, wait, [&] {
        found = results_.find(id);
        return found != results_.end();
    });
    if (found == results_.end())
        return std::nullopt;
    FetchResult result = std::move(found->second);
    results_.erase(found);
    return result;
}

void FetchThread::post(std::uint64_t id, FetchResult result) {
    {
        std::lock_guard lock(mutex_);
        results_.insert_or_assign(id, std::move(result));
    }
    finished_.notify_all();
}

void FetchThread::run() {
    CURLM* multi = multi_.get();
    std::map<std::uint64_t, std::unique_ptr<Transfer>> active;
    std::vector<EasyHandle> spare;

    auto detach = [&](auto found) {
        curl_multi_remove_handle(multi, found->second->handle());
        EasyHandle handle = found->second->release();
        if (spare.size() < MaxTransfersInFlight)
            spare.push_back(std::move(handle));
        active.erase(found);
    };
    auto begin = [&](std::uint64_t id, FetchRequest request) {
        try {
            EasyHandle handle;
            if (!spare.empty()) {
                handle = std::move(spare.back());
                spare.pop_back();
            } else {
                handle.reset(curl_easy_init());
                if (!handle)
                    throw store::Failure(TransferFailedCode, QStringLiteral("The transfer of %1 "
                                                                            "could not be made.")
                                                                 .arg(request.url));
            }
            auto transfer = std::make_unique<Transfer>(std::move(handle), std::move(request));
            if (curl_multi_add_handle(multi, transfer->handle()) != CURLM_OK)
                throw store::Failure(TransferFailedCode,
                                     QStringLiteral("The transfer of %1 could not be started.")
                                         .arg(transfer->request().url));
            active.emplace(id, std::move(transfer));
        } catch (const store::Failure& failure) {
            post(id, failure);
        } catch (const std::bad_alloc&) {
            post(id, store::Failure(store::OutOfMemoryCode,
                                    QStringLiteral("Out of memory while fetching a page.")));
        }
    };

    for (;;) {
        std::deque<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            commands.swap(commands_);
        }
        for (Command& command : commands) {
            if (command.start) {
                begin(command.id, std::move(*command.start));
                continue;
            }
            if (auto found = active.find(command.id); found != active.end())
                detach(found);
            // A result posted before the abandon was seen is not wanted either.
            std::lock_guard lock(mutex_);
            results_.erase(command.id);
        }

        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            // Nothing of the group can be trusted any more: every transfer ends with a failure.
            while (!active.empty()) {
                auto first = active.begin();
                post(first->first, first->second->brokeDown());
                detach(first);
            }
        }
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode code = message->data.result;
            for (auto found = active.begin(); found != active.end(); ++found) {
                if (found->second.get() != done)
                    continue;
                // The body is decoded here, away from the windows.
                post(found->first, done->finish(code));
                detach(found);
                break;
            }
        }
        curl_multi_poll(multi, nullptr, 0, IdleWaitMs, nullptr);
    }

    while (!active.empty())
        detach(active.begin());
}

} // namespace spindrel::fetch
