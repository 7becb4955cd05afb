#include "page/Inet.h"

#include "store/Failure.h"

namespace spindrel::page {

// Placeholder until the transfer control lands.
struct Inet::Impl {};
Inet::Inet(ui::EventPump&) : impl_(std::make_unique<Impl>()) {}
Inet::~Inet() = default;
QString Inet::OpenURL(const QString&) {
    throw store::Failure(store::EngineFailureCode, QStringLiteral("not built yet"));
}
void Inet::setTimeoutOverrideForTesting(std::chrono::milliseconds) {}

} // namespace spindrel::page
