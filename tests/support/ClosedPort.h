#pragma once

#include "tests/support/MisbehavingServer.h"

#include <QString>

#include <string>

namespace spindrel::test {

// A port on 127.0.0.1 that is bound but not listening, so a connection to it is refused; it
// stays taken while the object lives.
class ClosedPort {
public:
    ClosedPort();
    int port() const { return port_; }
    // The URL of path there.
    QString qurl(const std::string& path) const;
    // Begins listening there, accepting none: connections made from now on wait to be taken.
    void open();
    // Whether a connection made since open waits to be taken.
    bool connectionWaiting() const;

private:
    int port_ = 0; // before socket_, which sets it when made
    UniqueSocket socket_;
};

} // namespace spindrel::test
