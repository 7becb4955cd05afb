// A forwarding proxy on 127.0.0.1 that holds every request for a fixed time before passing it
// to the server behind it, so that a loopback site answers like one far away. One thread per
// direction of every connection; requests are the heads of bodiless GETs, one at a time per
// connection, as crawlers send them.
//
//   spindrel_delay_proxy LISTEN_PORT SERVER_PORT DELAY_MS

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it once: it can be moved but not copied, and a negative value
// means it holds none.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The -1 keeps the moved-from object from closing the descriptor that now belongs to this one.
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return address;
}

// One send may take only part of the data, so the loop goes on with the rest: 4 of 10 bytes sent
// leaves 6. MSG_NOSIGNAL turns a closed peer into a false result here, where SIGPIPE would end the
// process and with it every other connection.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Turns off Nagle's algorithm, which can hold back small writes and so add waiting beyond the
// chosen delay.
void noDelay(int fd) {
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// Client to server: each complete request head goes on once it has waited delay.
void forwardRequests(int client, int server, std::chrono::milliseconds delay) {
    // Bytes received but not yet passed on; a request head may be spread over several reads.
    std::string pending;
    char buffer[16384];
    bool open = true;
    while (open) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the client has finished sending. An incomplete head in pending is dropped,
        // and only the sending side towards the server is shut, so answers still on their way can
        // arrive.
        if (got <= 0)
            break;
        // Taken once per read, so heads completed by the same read share a deadline: with a delay
        // of 50 ms both leave after about 50 ms, not after 50 and 100.
        const auto arrived = Clock::now();
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while (open && (end = pending.find("\r\n\r\n")) != std::string::npos) {
            std::this_thread::sleep_until(arrived + delay);
            // The 4 takes in the blank line's own characters: for "GET / HTTP/1.0" end is 14 and
            // 18 bytes go out.
            open = sendAll(server, pending.data(), end + 4);
            pending.erase(0, end + 4);
        }
    }
    ::shutdown(server, SHUT_WR);
}

// Server to client: everything as it comes.
void forwardAnswers(int server, int client) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Whichever side ends first, the shutdown below also wakes forwardRequests from its recv
        // on the client, so that serve can finish.
        if (got <= 0 || !sendAll(client, buffer, static_cast<std::size_t>(got)))
            break;
    }
    ::shutdown(client, SHUT_RDWR);
}

void serve(Socket client, int serverPort, std::chrono::milliseconds delay) {
    Socket server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(serverPort);
    // If the server cannot be reached, returning closes the client's connection without an answer.
    if (server.get() < 0 ||
        ::connect(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    noDelay(server.get());
    noDelay(client.get());
    std::thread answers(forwardAnswers, server.get(), client.get());
    forwardRequests(client.get(), server.get(), delay);
    // Both directions use the bare descriptors, so the thread must end before the two Socket
    // objects close them.
    answers.join();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: spindrel_delay_proxy LISTEN_PORT SERVER_PORT DELAY_MS\n";
        return 2;
    }
    const int listenPort = std::atoi(argv[1]);
    const int serverPort = std::atoi(argv[2]);
    const std::chrono::milliseconds delay(std::atoi(argv[3]));

    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Lets a restarted proxy bind the port while connections of the previous run linger in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in address = loopback(listenPort);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 128) != 0) {
        std::perror("spindrel_delay_proxy");
        return 1;
    }
    for (;;) {
        const int accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            // An interrupted call or a client that gave up early says nothing about the listener,
            // so accepting goes on.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::perror("spindrel_delay_proxy");
            return 1;
        }
        // The thread takes over the accepted socket, and detaching it leaves this loop free for
        // the next client.
        std::thread(serve, Socket(accepted), serverPort, delay).detach();
    }
}
