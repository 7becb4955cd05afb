/*
 * Puts an engine failure into words by testing causes from the most specific to the most general:
 * used-up quota, full disk, a folder that refuses new files, then SQLite's own text. The first
 * match wins, so the order of the tests matters.
 */
#include "store/EngineCause.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace spindrel::store {

bool folderTakesNewFiles(const QString& path, int& refusal) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Adding a file needs write and search permission on the folder; AT_EACCESS tests the
    // effective user, as opening a file does.
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return true;
    refusal = errno;
    // Only a clear refusal counts as one. Another error, such as ENOENT, returns true although
    // refusal has been set.
    return !(refusal == EACCES || refusal == EPERM || refusal == EROFS);
}

QString engineCause(sqlite3* db, int rc, const QString& path) {
    // Extended codes keep the primary code in the low byte: 778 (SQLITE_IOERR_WRITE) gives 10,
    // SQLITE_IOERR.
    const int primary = rc & 0xff;
    // The system's error number is that of the engine's last failed system call, so it is read
    // only for failures that come from one.
    const bool fromSystem = primary == SQLITE_IOERR || primary == SQLITE_FULL ||
                            primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY;
    const int systemError = fromSystem && db ? sqlite3_system_errno(db) : 0;
    if (fromSystem && systemError == EDQUOT)
        return QStringLiteral("the disk is full for this user (the disk quota is used up)");
    if (primary == SQLITE_FULL || (fromSystem && systemError == ENOSPC))
        return QStringLiteral("the disk is full");
    int refusal = 0;
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_IOERR) &&
        !folderTakesNewFiles(path, refusal))
        return QStringLiteral("the folder \"%1\" does not allow new files (%2), and the "
                              "search's journal must be made beside it")
            .arg(QFileInfo(path).absolutePath(), QString::fromLocal8Bit(std::strerror(refusal)));
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace spindrel::store
