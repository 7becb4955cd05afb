#include "store/Connection.h"

#include "store/Failure.h"

namespace spindrel::store {

// Placeholder until the database layer lands.
struct Connection::Impl {};
Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;
void Connection::Open(const QString&, const QString&, const QString&, int) {
    throw Failure(EngineFailureCode, QStringLiteral("not built yet"));
}
bool Connection::isOpen() const { return false; }
QString Connection::dataSource() const { return {}; }

} // namespace spindrel::store
