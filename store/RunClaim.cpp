#include "store/RunClaim.h"

#include <QFile>

#include <fcntl.h>

#include <cerrno>

namespace spindrel::store {

namespace {

// The claim is an open-file-description lock (F_OFD_SETLK) on one byte of the search file
// itself, so no other file is ever made beside the search. Such a lock belongs to this open
// file, not to the process: SQLite's own descriptors of the same file may be closed and opened
// again meanwhile without losing it (a process-wide POSIX lock would be dropped by the first
// close of any descriptor of the file). It shares the lock space with SQLite's POSIX locks,
// so it lies on a byte that SQLite never locks: SQLite's locks live in the page at 1 GiB
// (0x40000000 and the 511 bytes after it), and this byte comes after the largest page that any
// database can have there. A byte beyond the end of a file may be locked, and a lock never
// stops reads or writes. Closing this descriptor drops the process's POSIX locks on the file,
// so the connection closes SQLite's handle first and this descriptor after it; a refused claim
// closes it at once, which is harmless as long as a process has at most one connection to a
// search at a time, as the program does (a second run in the same process never starts while
// one is in progress). An flock() on the file would serve the same way on a local disk, but NFS
// turns it into a POSIX lock over the whole file, which SQLite's own locks would then split.
constexpr off_t ClaimByte = 0x40000000 + 0x10000;

} // namespace

RunClaim::Outcome RunClaim::take(const QString& path, std::unique_ptr<RunClaim>& claim,
                                 int& error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY
                   ? Outcome::CannotWrite
                   : Outcome::Failed;
    }
    auto held = std::make_unique<RunClaim>(fd);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = ClaimByte;
    lock.l_len = 1;
    int rc;
    do
        rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = errno;
        return error == EAGAIN || error == EACCES ? Outcome::HeldByAnotherRun : Outcome::Failed;
    }
    claim = std::move(held);
    return Outcome::Taken;
}

} // namespace spindrel::store
