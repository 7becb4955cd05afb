#include "store/Recordset.h"

#include "store/Failure.h"

namespace spindrel::store {

// Placeholder until the database layer lands.
struct Recordset::Impl {};
namespace {
[[noreturn]] void closed() { throw Failure(ObjectClosedCode, QStringLiteral("not open")); }
} // namespace
Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;
void Recordset::Open(const QString&, const std::shared_ptr<Connection>&, int, int, int) { closed(); }
bool Recordset::Eof() const { closed(); }
void Recordset::MoveFirst() { closed(); }
void Recordset::MoveNext() { closed(); }
QVariant Recordset::Fields(const QString&) const { closed(); }
void Recordset::Collect(const QString&, const QVariant&) { closed(); }
void Recordset::AddNew() { closed(); }
void Recordset::Update() { closed(); }

} // namespace spindrel::store
