#pragma once

#include <httplib.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace spindrel::test {

// A real HTTP server on 127.0.0.1 (never any other address), on a free port, served from a
// background thread from construction until destruction. Handlers may be registered at any
// time; a path without one answers 404.
//
//   LoopbackServer server;
//   server.page("/a.html", "<html>...</html>");
//   inet.OpenURL(server.qurl("/a.html"));
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path (which should begin with "/").
    std::string url(const std::string& path) const;
    QString qurl(const std::string& path) const { return QString::fromStdString(url(path)); }

    // GET path answers 200 with body as text/html.
    void page(const std::string& path, std::string body);
    // GET path answers status with body; an empty contentType sends no Content-Type header.
    void respond(const std::string& path, int status, std::string contentType, std::string body);
    // GET path answers status (302 unless told) with a Location header.
    void redirect(const std::string& path, std::string location, int status = 302);
    // GET path is answered by handler, on the server's thread.
    void handle(const std::string& path, Handler handler);

    // How many GET requests reached path so far.
    int hits(const std::string& path) const;

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Handler>> handlers_;
    std::map<std::string, int> hits_;
};

// An owned socket descriptor, closed on destruction.
class UniqueSocket {
public:
    UniqueSocket() = default;
    explicit UniqueSocket(int fd) : fd_(fd) {}
    ~UniqueSocket() { reset(); }
    UniqueSocket(UniqueSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueSocket& operator=(UniqueSocket&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

// A listening socket on 127.0.0.1 at a free port, which is stored in port.
UniqueSocket ListenOnLoopback(int backlog, int& port);

// A TCP server on 127.0.0.1 for behaviour that a well-mannered HTTP library cannot show. Each
// accepted connection is handed, one at a time on a background thread, to a script. Scripts
// must return soon after stopping() turns true (Connection's helpers do so).
class MisbehavingServer {
public:
    class Connection {
    public:
        Connection(UniqueSocket socket, const std::atomic<bool>& stopping)
            : socket_(std::move(socket)), stopping_(stopping) {}
        // Reads the request up to its blank line (or until the peer closes or the server stops).
        std::string readRequest();
        // Sends bytes; false when the peer has gone.
        bool send(std::string_view bytes);
        // Waits for duration, or less when the server stops or the peer closes; false then.
        bool wait(std::chrono::milliseconds duration);
        // Closes with a reset instead of an orderly end.
        void reset();
        bool stopping() const { return stopping_.load(); }

    private:
        UniqueSocket socket_;
        const std::atomic<bool>& stopping_;
    };
    using Script = std::function<void(Connection&)>;

    explicit MisbehavingServer(Script script);
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    // Accepts and never answers, holding the connection open until the server stops.
    static Script neverAnswers();
    // Sends head, then body one byte per interval.
    static Script trickles(std::string head, std::string body, std::chrono::milliseconds interval);
    // Sends head and the first part of a promised longer body, then resets the connection.
    static Script resetsMidBody();
    // Sends response exactly as given and closes.
    static Script answers(std::string response);

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    QString qurl(const std::string& path) const { return QString::fromStdString(url(path)); }
    // How many connections were accepted so far.
    int connections() const { return connections_.load(); }

private:
    void run();

    Script script_;
    UniqueSocket listener_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace spindrel::test
