#include "store/Failure.h"

#include <utility>

namespace spindrel::store {

Failure::Failure(std::int32_t code, QString description)
    : code_(code), description_(std::move(description)), utf8_(description_.toStdString()) {}

} // namespace spindrel::store
