/*
 * Makes file system entries that are not regular files, and describes a path by lstat so that two
 * descriptions can be compared. The table ties a label and a refusal word to a maker function,
 * which is called with the path to create. A maker throws when it fails, so a test does not go on
 * without its entry.
 */
#include "tests/support/NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace spindrel::test {

namespace {

void makeFifo(const QString& path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot make a FIFO");
}

void makeFolder(const QString& path) {
    if (!QDir().mkdir(path))
        throw std::runtime_error("cannot make a folder");
}

void makeDeviceLink(const QString& path) {
    if (!QFile::link(QStringLiteral("/dev/null"), path))
        throw std::runtime_error("cannot link to /dev/null");
}

void makeSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for a null byte after it, which the zeroed array supplies: with a
    // sun_path of 108 bytes, 107 fit and 108 throw.
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long");
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding is what creates the file at the path. The result is kept so that the descriptor is
    // closed before the throw.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd); // the socket's file stays behind, answering nobody
    if (!bound)
        throw std::runtime_error("cannot make a socket");
}

} // namespace

const std::vector<NonRegularFile>& nonRegularFiles() {
    static const std::vector<NonRegularFile> files = {
        {"fifo", "named pipe", makeFifo},
        {"folder", "folder", makeFolder},
        {"device link", "device", makeDeviceLink},
        {"socket", "socket", makeSocket},
    };
    return files;
}

QString describeWithoutOpening(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    // Only the file type bits are kept, in octal: a FIFO gives 10000, and the link made above
    // gives 120000 /dev/null, since lstat does not follow it.
    QString description = QString::number(status.st_mode & S_IFMT, 8);
    if (S_ISDIR(status.st_mode))
        description += u' ' + QDir(path)
                                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                             QDir::Hidden | QDir::System)
                                  .join(u',');
    if (S_ISLNK(status.st_mode))
        description += u' ' + QFileInfo(path).symLinkTarget();
    return description;
}

} // namespace spindrel::test
