#include "store/Failure.h"

#include <utility>

namespace spindrel::store {

Failure::Failure(std::int32_t code, QString description)
    : code_(code), description_(std::move(description)) {}

const char* Failure::what() const noexcept {
    if (utf8_.empty() && !description_.isEmpty()) {
        try {
            utf8_ = description_.toStdString();
        } catch (...) {
            return "failure";
        }
    }
    return utf8_.c_str();
}

} // namespace spindrel::store
