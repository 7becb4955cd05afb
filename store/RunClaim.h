#pragma once

#include "store/FileDescriptor.h"

#include <QString>

#include <memory>

namespace spindrel::store {

// A run's hold on its search file: while one process holds it, no other run of that file can
// take it. The kernel lets it go when the holder ends, however it ends (a SIGKILL included), so
// a run that was killed never blocks the next one. Readers and other writers never look at it.
class RunClaim {
public:
    enum class Outcome { Taken, HeldByAnotherRun, CannotWrite, Failed };

    // Tries once, without waiting. error holds errno when the outcome is CannotWrite or Failed.
    static Outcome take(const QString& path, std::unique_ptr<RunClaim>& claim, int& error);

    explicit RunClaim(int fd) : file_(fd) {}

private:
    FileDescriptor file_;
};

} // namespace spindrel::store
