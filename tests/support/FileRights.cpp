/*
 * Lets tests meet permission errors and full disks. One guard drops capabilities from the thread's
 * effective set and puts the saved sets back at the end; the other mounts a size-limited tmpfs
 * over a temporary folder and detaches it at the end. Both remember whether their change
 * succeeded, so that destruction undoes only what was done.
 */
#include "tests/support/FileRights.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace spindrel::test {

namespace {

bool capabilities(bool set, __user_cap_data_struct* data) {
    // Pid 0 means the calling thread. Version 3 spreads the sets over two 32-bit words, so data
    // must point to two elements.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

ObeyFilePermissions::ObeyFilePermissions() {
    if (!capabilities(false, saved_))
        return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Only the effective bits go; the permitted ones stay, which lets the destructor raise them
    // again.
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        reduced[capability / 32].effective &= ~(1u << (capability % 32));
    changed_ = capabilities(true, reduced);
    obeyed_ = changed_ || ::geteuid() != 0;
}

ObeyFilePermissions::~ObeyFilePermissions() {
    if (changed_)
        capabilities(true, saved_);
}

SmallDisk::SmallDisk(long bytes) : path_(dir_.path()) {
    const QByteArray options = "size=" + QByteArray::number(qlonglong(bytes));
    if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0)
        mounted_ = true;
    else
        whyNot_ = QStringLiteral("cannot mount a small file system here (%1)")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk() {
    // Runs before dir_ is destroyed, so the folder is no longer a mount point when it is removed.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

void SmallDisk::fill() const {
    const int fd = ::open(QFile::encodeName(file(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char block[4096] = {};
    // Halving from 4096 down to 1 lets smaller writes take what a full block no longer fits into.
    for (std::size_t size = sizeof block; size > 0; size /= 2)
        while (::write(fd, block, size) == ssize_t(size)) {
        }
    ::close(fd);
}

} // namespace spindrel::test
