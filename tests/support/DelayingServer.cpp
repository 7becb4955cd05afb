/*
 * Answers HTTP requests late on purpose and counts what the client does meanwhile. One thread
 * accepts connections and gives each a thread of its own, which cuts request heads out of a
 * buffer, records them, picks the prepared response, waits out the delay while watching the
 * client, and then sends. The tables of answers and counts are shared with the test's thread under
 * mutex_, while the totals and gauges are atomics. Waits are cut into slices of StopCheckMs so
 * that stopping_ is noticed, which the destructor needs to join the threads.
 */
#include "tests/support/DelayingServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace spindrel::test {

namespace {

// How often a waiting connection looks at the stop request.
constexpr int StopCheckMs = 10;

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    // Other codes get a filler phrase, so 500 gives "HTTP/1.1 500 Status".
    default:
        return "Status";
    }
}

std::string response(int status, const std::string& contentType, const std::string& body,
                     const std::string& extraHeaders) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    if (!contentType.empty())
        bytes += "Content-Type: " + contentType + "\r\n";
    // Pasted in as given, so each extra header must bring its own line end.
    bytes += extraHeaders;
    // The connection stays open after the answer, so the client finds the end of the body by this
    // length.
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return bytes + body;
}

// The path of a request line "GET /path HTTP/1.1".
std::string pathOf(const std::string& head) {
    const std::size_t first = head.find(' ');
    // Without a first space, first + 1 wraps to 0 and this search fails too; the check below
    // catches both. For "GET /a.html HTTP/1.1" the spaces are at 3 and 11, which gives the 7
    // characters from 4.
    const std::size_t second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return {};
    return head.substr(first + 1, second - first - 1);
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

void InFlightGauge::begin() {
    const int current = ++now_;
    int most = most_.load();
    // A failed exchange reloads most, so the loop ends once this count is stored or another thread
    // has stored one at least as high.
    while (current > most && !most_.compare_exchange_weak(most, current)) {
    }
}

void InFlightGauge::end(bool abandoned) {
    // The value before the decrement still includes this request. With three in flight and one
    // given up, 3 is stored; later calls find something other than -1 and leave it alone.
    const int before = now_--;
    int none = -1;
    if (abandoned)
        atFirstAbandon_.compare_exchange_strong(none, before);
}

DelayingServer::DelayingServer(std::chrono::milliseconds delay,
                               std::shared_ptr<InFlightGauge> shared)
    : delay_(delay), shared_(std::move(shared)) {
    listener_ = ListenOnLoopback(64, port_);
    // Started last, because the thread uses listener_ at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

DelayingServer::~DelayingServer() {
    stopping_ = true;
    acceptor_.join();
    // The acceptor has ended, so the list of connections no longer grows.
    for (std::thread& connection : connections_)
        connection.join();
}

std::string DelayingServer::url(const std::string& path) const {
    return LoopbackUrl(port_, path);
}

void DelayingServer::respond(const std::string& path, int status, std::string contentType,
                             std::string body, std::string extraHeaders) {
    std::lock_guard lock(mutex_);
    // The empty delay means the server's own, filled in by serve. Registering a path again
    // replaces its answer for requests that are looked up afterwards.
    answers_[path] = Answer{false, response(status, contentType, body, extraHeaders), {}};
}

void DelayingServer::page(const std::string& path, std::string body,
                          std::optional<std::chrono::milliseconds> delay) {
    std::lock_guard lock(mutex_);
    answers_[path] = Answer{false, response(200, "text/html", body, {}), delay};
}

void DelayingServer::silent(const std::string& path) {
    std::lock_guard lock(mutex_);
    answers_[path] = Answer{true, {}, {}};
}

int DelayingServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

int DelayingServer::answered(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = answered_.find(path);
    return found == answered_.end() ? 0 : found->second;
}

std::vector<std::string> DelayingServer::arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

// Returns a copy, so that serve can wait and send without holding mutex_ and a later registration
// does not alter an answer already chosen.
DelayingServer::Answer DelayingServer::answerFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(path);
    if (found != answers_.end())
        return found->second;
    return Answer{false, response(404, "text/plain", "not found", {}), {}};
}

void DelayingServer::acceptLoop() {
    while (!stopping_) {
        // A bare accept would block until a client came and keep the destructor waiting; the
        // timeout brings the loop back to stopping_.
        pollfd entry{listener_.get(), POLLIN, 0};
        if (::poll(&entry, 1, StopCheckMs) <= 0)
            continue;
        UniqueSocket accepted(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted)
            continue;
        // The thread owns the socket, which closes when serve returns. Only the acceptor touches
        // connections_ until it is joined, so the list needs no lock.
        connections_.emplace_back([this](UniqueSocket socket) { serve(std::move(socket)); },
                                  std::move(accepted));
    }
}

bool DelayingServer::waitWatching(int fd, std::chrono::steady_clock::time_point due) {
    for (;;) {
        if (stopping_)
            return false;
        // Rounds down to whole milliseconds, so less than one left counts as due. With 25 ms left,
        // the polls below last at most 10, 10 and about 5 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd entry{fd, POLLIN, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), StopCheckMs)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0) {
            // Anything but the end of the stream (a request sent early) waits its turn.
            char byte;
            // Peeking leaves the byte in the socket for serve to read as part of the next request.
            const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return false;
            // Unread bytes make poll return at once, so without this pause the loop would spin
            // until due.
            if (got > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void DelayingServer::serve(UniqueSocket socket) {
    std::string buffer;
    char chunk[4096];
    const auto noAnswer = std::chrono::steady_clock::time_point::max();
    while (!stopping_) {
        // The buffer is searched before reading, since one read may have brought several requests
        // and the next head may already be complete.
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            pollfd entry{socket.get(), POLLIN, 0};
            const int ready = ::poll(&entry, 1, StopCheckMs);
            if (ready < 0 && errno != EINTR)
                return;
            if (ready <= 0)
                continue;
            const ssize_t got = ::recv(socket.get(), chunk, sizeof chunk, 0);
            if (got <= 0)
                return;
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        const std::string path = pathOf(buffer.substr(0, end));
        // Drops the head and its four-byte blank line, keeping whatever followed for the next
        // round.
        buffer.erase(0, end + 4);
        // The delay runs from here, so time spent on the locks below does not lengthen it.
        const auto arrived = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            ++requests_[path];
            arrivals_.push_back(path);
        }
        ++total_;
        gauge_.begin();
        if (shared_)
            shared_->begin();
        const Answer answer = answerFor(path);
        const bool waited = waitWatching(
            socket.get(), answer.silent ? noAnswer : arrived + answer.delay.value_or(delay_));
        // Counted out of flight before the answer leaves, so that a client that has its answer
        // never sees the request still counted.
        const bool givenUp = !waited && !stopping_;
        gauge_.end(givenUp);
        if (shared_)
            shared_->end(givenUp);
        if (!waited) {
            if (givenUp)
                ++abandoned_;
            return;
        }
        {
            // Counted before sending, so a client that has its answer finds it in answered()
            // already.
            std::lock_guard lock(mutex_);
            ++answered_[path];
        }
        if (!sendAll(socket.get(), answer.bytes))
            return;
    }
}

} // namespace spindrel::test
