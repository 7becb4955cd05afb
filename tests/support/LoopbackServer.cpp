#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace spindrel::test {

namespace {
// Short, so that a server whose client keeps its connection open still stops promptly.
constexpr time_t KeepAliveSeconds = 1;
// A safety net only, for a machine that is very busy.
constexpr time_t ReadyTimeoutSeconds = 60;
} // namespace

LoopbackServer::LoopbackServer(int preferredPort, std::string hostName)
    : hostName_(std::move(hostName)) {
    // Nothing a test serves may be reachable from outside the machine, and every name of it
    // leads to 127.0.0.1.
    if (hostName_ != LoopbackAddress && hostName_ != "localhost")
        throw std::invalid_argument("a loopback server is named 127.0.0.1 or localhost only");
    server_.set_keep_alive_timeout(KeepAliveSeconds);
    // One route takes every path, so that handlers can be added while the server runs without
    // touching the library's own tables from two threads.
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    });
    if (preferredPort > 0 && server_.bind_to_port(address_, preferredPort))
        port_ = preferredPort;
    else
        port_ = server_.bind_to_any_port(address_);
    if (port_ <= 0)
        throw std::runtime_error("the loopback server could not bind to " + address_);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not begun listening yet, so the destructor
    // could wait forever on a server that was made and dropped at once.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The server makes the threads of its pool once it listens: it has made them all once it
    // has answered a request (an OPTIONS, which no handler sees and no count holds), so that a
    // test counting the process's threads counts them from the start.
    httplib::Client warmUp(address_, port_);
    warmUp.set_connection_timeout(ReadyTimeoutSeconds);
    warmUp.set_read_timeout(ReadyTimeoutSeconds);
    if (!warmUp.Options("*")) {
        server_.stop();
        thread_.join();
        throw std::runtime_error("the loopback server on " + address_ + " did not answer");
    }
}

LoopbackServer::~LoopbackServer() {
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://" + hostName_ + ":" + std::to_string(port_) + path;
}

void LoopbackServer::handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::make_shared<const Handler>(std::move(handler));
}

void LoopbackServer::page(const std::string& path, std::string body) {
    respond(path, 200, "text/html", std::move(body));
}

void LoopbackServer::respond(const std::string& path, int status, std::string contentType,
                             std::string body) {
    handle(path, [status, contentType = std::move(contentType),
                  body = std::move(body)](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        if (contentType.empty())
            response.body = body;
        else
            response.set_content(body, contentType.c_str());
    });
}

void LoopbackServer::redirect(const std::string& path, std::string location, int status) {
    handle(path, [status, location = std::move(location)](const httplib::Request&,
                                                          httplib::Response& response) {
        response.status = status;
        response.set_header("Location", location);
    });
}

int LoopbackServer::hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = hits_.find(path);
    return found == hits_.end() ? 0 : found->second;
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    std::shared_ptr<const Handler> handler;
    {
        std::lock_guard lock(mutex_);
        ++hits_[request.path];
        auto found = handlers_.find(request.path);
        if (found != handlers_.end())
            handler = found->second;
    }
    if (handler) {
        (*handler)(request, response);
    } else {
        response.status = 404;
        response.set_content("not found", "text/plain");
    }
}

} // namespace spindrel::test
