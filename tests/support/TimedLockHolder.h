#pragma once

#include "store/SqliteHandles.h"

#include <QString>
#include <QTimer>

namespace spindrel::test {

// Holds a search file's write lock from a connection of its own, as another program would,
// and gives it back after a number of 10 ms beats of a Qt timer: the lock goes only if the
// event loop runs while the program waits for it.
class TimedLockHolder {
public:
    TimedLockHolder(const QString& path, int beatsHeld);

    int beats() const { return beats_; }
    bool released() const { return beats_ >= beatsHeld_; }

private:
    store::DatabaseHandle db_;
    QTimer timer_;
    int beatsHeld_;
    int beats_ = 0;
};

} // namespace spindrel::test
