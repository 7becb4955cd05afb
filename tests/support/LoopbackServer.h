#pragma once

#include "tests/support/MisbehavingServer.h"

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

// A real HTTP server on 127.0.0.1, never any other address, on a free port, served from a
// background thread from construction until destruction. Its URLs name it by hostName: the
// address itself, or "localhost" for a second host on the same address (a crawl tells hosts
// apart by their names). Handlers may be registered at any time; a path without one answers
// 404.
//
//   LoopbackServer server;
//   server.page("/a.html", "<html>...</html>");
//   inet.fetch(server.qurl("/a.html"));
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Listens on preferredPort when it is given and free, else on any free port.
    explicit LoopbackServer(int preferredPort = 0, std::string hostName = LoopbackAddress);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://HOSTNAME:PORT" followed by path (which should begin with "/").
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
    std::string address_ = LoopbackAddress;
    std::string hostName_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Handler>> handlers_;
    std::map<std::string, int> hits_;
};

} // namespace spindrel::test
