/*
 * Makes the failure's texts lazily: what() goes through description(), which runs the describe
 * function on first use and then keeps the result.
 */
#include "failure/Failure.h"

#include <utility>

namespace spindrel {

Failure::Failure(std::int32_t code, QString description)
    : code_(code), description_(std::move(description)) {}

Failure::Failure(std::int32_t code, Describe describe, QString subject)
    : code_(code), describe_(describe), subject_(std::move(subject)) {}

const QString& Failure::description() const noexcept {
    if (describe_) {
        try {
            description_ = describe_(subject_);
        } catch (...) {
            // Out of memory: the code still tells what happened.
        }
        // Cleared even when making the text threw, so the description then stays empty and is not
        // tried again.
        describe_ = nullptr;
    }
    return description_;
}

const char* Failure::what() const noexcept {
    const QString& text = description();
    // An empty description yields an empty string, never null.
    if (utf8_.empty() && !text.isEmpty()) {
        try {
            utf8_ = text.toStdString();
        } catch (...) {
            return "failure";
        }
    }
    return utf8_.c_str();
}

} // namespace spindrel
