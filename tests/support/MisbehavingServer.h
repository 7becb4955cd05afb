#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace spindrel::test {

// The only address test servers listen on.
inline constexpr const char* LoopbackAddress = "127.0.0.1";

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

// A socket bound to 127.0.0.1 at a free port, which is stored in port; reusable sets
// SO_REUSEADDR first, as a listener wants.
UniqueSocket BindOnLoopback(int& port, bool reusable);
// A listening socket on 127.0.0.1 at a free port, which is stored in port.
UniqueSocket ListenOnLoopback(int backlog, int& port);
// The URL of path on 127.0.0.1 at port.
std::string LoopbackUrl(int port, const std::string& path);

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
