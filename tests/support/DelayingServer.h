#pragma once

#include "tests/support/MisbehavingServer.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace spindrel::test {

// Counts requests that have arrived and are not answered yet, with the most there ever were,
// and how many there were when the client first gave one up.
class InFlightGauge {
public:
    void begin();
    // abandoned: the client closed the request's connection before its answer.
    void end(bool abandoned = false);
    int now() const { return now_.load(); }
    int most() const { return most_.load(); }
    // The requests in flight, the abandoned one among them, when the first was given up; -1
    // before any was.
    int atFirstAbandon() const { return atFirstAbandon_.load(); }

private:
    std::atomic<int> now_{0};
    std::atomic<int> most_{0};
    std::atomic<int> atFirstAbandon_{-1};
};

// An HTTP server on 127.0.0.1 that answers every request only after a delay, serving many
// connections at once (each on a thread of its own, kept alive between requests), and records
// what a client does meanwhile: how many requests are in flight at once, which paths were asked
// for, and how many requests the client gave up (closed their connection) before the answer.
// Paths without a page answer 404; silent paths are never answered.
class DelayingServer {
public:
    // Requests in flight are counted on this server's own gauge and on shared, when given.
    explicit DelayingServer(std::chrono::milliseconds delay,
                            std::shared_ptr<InFlightGauge> shared = {});
    ~DelayingServer();
    DelayingServer(const DelayingServer&) = delete;
    DelayingServer& operator=(const DelayingServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    QString qurl(const std::string& path) const { return QString::fromStdString(url(path)); }

    // GET path answers status with body as contentType (none when empty).
    void respond(const std::string& path, int status, std::string contentType, std::string body,
                 std::string extraHeaders = {});
    // GET path answers 200 with body as text/html, after the server's delay or its own.
    void page(const std::string& path, std::string body,
              std::optional<std::chrono::milliseconds> delay = std::nullopt);
    // GET path is held open and never answered.
    void silent(const std::string& path);

    const InFlightGauge& inFlight() const { return gauge_; }
    // Requests that reached path, and those of them that were answered.
    int requests(const std::string& path) const;
    int answered(const std::string& path) const;
    int totalRequests() const { return total_.load(); }
    // Requests whose connection the client closed before their answer.
    int abandoned() const { return abandoned_.load(); }
    // Paths in the order their requests arrived.
    std::vector<std::string> arrivals() const;

private:
    struct Answer {
        bool silent = false;
        std::string bytes; // the whole response
        std::optional<std::chrono::milliseconds> delay;
    };

    void acceptLoop();
    void serve(UniqueSocket socket);
    // Waits until due, or until the client closes (false) or the server stops (false).
    bool waitWatching(int fd, std::chrono::steady_clock::time_point due);
    Answer answerFor(const std::string& path) const;

    std::chrono::milliseconds delay_;
    std::shared_ptr<InFlightGauge> shared_;
    InFlightGauge gauge_;
    UniqueSocket listener_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> total_{0};
    std::atomic<int> abandoned_{0};
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> requests_;
    std::map<std::string, int> answered_;
    std::vector<std::string> arrivals_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace spindrel::test
