/*
 * Serves raw TCP connections whose replies are scripted, down to slow bytes and resets. The
 * constructor binds and listens before it starts the thread; run then accepts one connection at a
 * time and hands it to the script. Reading and waiting poll in short slices, so that they notice
 * the stop flag shared with the server. The destructor sets that flag and joins the thread.
 */
#include "tests/support/MisbehavingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace spindrel::test {

void UniqueSocket::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the socket as empty, so that a second reset or the destructor does not close a
    // descriptor number that may by then belong to something else.
    fd_ = -1;
}

namespace {

// Waits up to timeoutMs for fd to become readable; -1 on error.
int pollReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        // A signal starts the wait again with the full timeout, so the total can exceed timeoutMs.
        if (ready < 0 && errno == EINTR)
            continue;
        // 0 means the time ran out. A positive result also covers a closed or failed connection,
        // which the recv that follows reports.
        return ready;
    }
}

// The longest single poll, and so roughly how late a waiting helper notices the stop flag.
constexpr int StopCheckMs = 20;

} // namespace

std::string MisbehavingServer::Connection::readRequest() {
    std::string request;
    char buffer[4096];
    // Searches the whole text gathered so far, so a blank line split over two reads is still
    // found. The result may be partial after a close or stop, and may hold bytes past the blank
    // line.
    while (!stopping() && request.find("\r\n\r\n") == std::string::npos) {
        const int ready = pollReadable(socket_.get(), StopCheckMs);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
}

bool MisbehavingServer::Connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The socket is empty after reset(). Empty bytes give true without reaching this check.
        if (!socket_)
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end
        // the whole test program. The kernel may take only part of the bytes, so the loop sends
        // the rest.
        const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool MisbehavingServer::Connection::wait(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    char buffer[512];
    while (!stopping()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        // Sleeps for the time left but at most StopCheckMs, so a quiet wait of 50 ms takes several
        // polls with a look at the stop flag before each.
        const int ready = pollReadable(
            socket_.get(), static_cast<int>(std::min<long long>(left.count(), StopCheckMs)));
        if (ready < 0)
            return false;
        if (ready > 0) {
            // Anything the client still sends is ignored; an end of stream means it has gone.
            const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
        }
    }
    return false;
}

void MisbehavingServer::Connection::reset() {
    if (!socket_)
        return;
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    linger abort{1, 0};
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    socket_.reset();
}

UniqueSocket BindOnLoopback(int& port, bool reusable) {
    UniqueSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        throw std::runtime_error("no socket for a loopback server");
    if (reusable) {
        const int yes = 1;
        ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it took.
    address.sin_port = 0;
    ::inet_pton(AF_INET, LoopbackAddress, &address.sin_addr);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("a loopback server could not bind to 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

UniqueSocket ListenOnLoopback(int backlog, int& port) {
    UniqueSocket listener = BindOnLoopback(port, true);
    if (::listen(listener.get(), backlog) != 0)
        throw std::runtime_error("a loopback server could not bind to 127.0.0.1");
    return listener;
}

std::string LoopbackUrl(int port, const std::string& path) {
    return "http://" + std::string(LoopbackAddress) + ":" + std::to_string(port) + path;
}

MisbehavingServer::MisbehavingServer(Script script) : script_(std::move(script)) {
    listener_ = ListenOnLoopback(8, port_);
    // Started last, because run uses the listener and the script. Clients that connect before the
    // first accept wait in the backlog.
    thread_ = std::thread([this] { run(); });
}

MisbehavingServer::~MisbehavingServer() {
    stopping_ = true;
    // Waits for the running script to return, while the members it uses still exist.
    if (thread_.joinable())
        thread_.join();
}

std::string MisbehavingServer::url(const std::string& path) const {
    return LoopbackUrl(port_, path);
}

void MisbehavingServer::run() {
    while (!stopping_) {
        const int ready = pollReadable(listener_.get(), StopCheckMs);
        // A timeout and an error both lead back to the check of the stop flag.
        if (ready <= 0)
            continue;
        UniqueSocket accepted(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted)
            continue;
        // Counted before the script runs, so a test can see a connection that the script is still
        // holding.
        ++connections_;
        // Lives for one turn of the loop: its destructor closes the socket once the script
        // returns, and only then is the next client accepted.
        Connection connection(std::move(accepted), stopping_);
        script_(connection);
    }
}

MisbehavingServer::Script MisbehavingServer::neverAnswers() {
    return [](Connection& connection) {
        connection.readRequest();
        // Each wait that runs its full time gives true and is repeated; a client that leaves or a
        // server that stops gives false and ends the script.
        while (connection.wait(std::chrono::milliseconds(StopCheckMs))) {
        }
    };
}

MisbehavingServer::Script MisbehavingServer::trickles(std::string head, std::string body,
                                                      std::chrono::milliseconds interval) {
    return [head = std::move(head), body = std::move(body), interval](Connection& connection) {
        connection.readRequest();
        if (!connection.send(head))
            return;
        for (const char c : body) {
            // The pause comes before every byte, the first included, so 10 bytes at 50 ms take
            // about 500 ms.
            if (!connection.wait(interval) || !connection.send(std::string_view(&c, 1)))
                return;
        }
    };
}

MisbehavingServer::Script MisbehavingServer::resetsMidBody() {
    return [](Connection& connection) {
        connection.readRequest();
        connection.send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n"
                        "Connection: close\r\n\r\n");
        // Only 1000 of the promised 100000 bytes are sent, so the client is still owed 99000 when
        // the reset comes.
        connection.send(std::string(1000, 'x'));
        // Gives the client time to take the first part before the reset throws it away.
        connection.wait(std::chrono::milliseconds(100));
        connection.reset();
    };
}

MisbehavingServer::Script MisbehavingServer::answers(std::string response) {
    // The script keeps its own response and sends it unchanged, so every connection gets the same
    // bytes.
    return [response = std::move(response)](Connection& connection) {
        connection.readRequest();
        // Leaving the script closes the connection in order, which ends the response.
        connection.send(response);
    };
}

} // namespace spindrel::test
