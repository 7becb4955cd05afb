/*
 * Takes the write lock at once with BEGIN IMMEDIATE, then counts timer beats and commits on the
 * beat equal to beatsHeld, so 3 holds it for about 30 ms; later beats still count but commit
 * nothing.
 */
#include "tests/support/TimedLockHolder.h"

#include <sqlite3.h>

#include <stdexcept>

namespace spindrel::test {

TimedLockHolder::TimedLockHolder(const QString& path, int beatsHeld) : beatsHeld_(beatsHeld) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(path.toUtf8().constData(), &raw);
    db_.reset(raw);
    if (rc != SQLITE_OK ||
        sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot take the write lock of " + path.toStdString());
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (++beats_ == beatsHeld_)
            sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
    });
    timer_.start(10);
}

} // namespace spindrel::test
