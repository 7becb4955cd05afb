/*
 * Takes a loopback port through BindOnLoopback and builds URLs on that same port.
 */
#include "tests/support/ClosedPort.h"

namespace spindrel::test {

ClosedPort::ClosedPort() : socket_(BindOnLoopback(port_, false)) {}

QString ClosedPort::qurl(const std::string& path) const {
    return QString::fromStdString(LoopbackUrl(port_, path));
}

} // namespace spindrel::test
