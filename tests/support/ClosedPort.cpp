/*
 * Keeps a loopback port bound so that a client can first be refused there and later, after open,
 * be left queued.
 */
#include "tests/support/ClosedPort.h"

#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>

namespace spindrel::test {

ClosedPort::ClosedPort() : socket_(BindOnLoopback(port_, false)) {}

QString ClosedPort::qurl(const std::string& path) const {
    return QString::fromStdString(LoopbackUrl(port_, path));
}

void ClosedPort::open() {
    if (::listen(socket_.get(), 16) != 0)
        throw std::runtime_error("cannot listen on the closed port");
}

bool ClosedPort::connectionWaiting() const {
    pollfd waiting{socket_.get(), POLLIN, 0};
    // The zero timeout makes poll look without waiting.
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

} // namespace spindrel::test
