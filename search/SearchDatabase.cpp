#include "search/SearchDatabase.h"

#include "failure/Failure.h"
#include "search/KeywordEntry.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "store/Dates.h"
#include "store/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace spindrel::search {

namespace fs = std::filesystem;

namespace {

// The files SQLite may keep beside a database while it is open or after a crash.
constexpr const char* SideFileSuffixes[] = {"-wal", "-shm", "-journal"};

fs::path fsPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

[[noreturn]] void fileFailure(const QString& what, const std::error_code& error) {
    throw Failure(FileAccessCode,
                  what + QStringLiteral(": ") + QString::fromLocal8Bit(error.message()));
}

void removeWithSideFiles(const QString& path) {
    std::error_code ignored;
    fs::remove(fsPath(path), ignored);
    for (const char* suffix : SideFileSuffixes)
        fs::remove(fsPath(path + QLatin1String(suffix)), ignored);
}

// A file of its own in the program folder, with a short name so that a long search name cannot
// break it. Removed with its side files unless kept.
class TemporarySearchFile {
public:
    explicit TemporarySearchFile(const QString& folder) {
        QTemporaryFile file(folder + QStringLiteral("/.spindrel-save-XXXXXX.tmp"));
        file.setAutoRemove(false);
        if (!file.open())
            throw Failure(
                FileAccessCode,
                QStringLiteral("cannot make a new file in %1: %2").arg(folder, file.errorString()));
        path_ = file.fileName();
    }
    ~TemporarySearchFile() {
        if (!path_.isEmpty())
            removeWithSideFiles(path_);
    }
    TemporarySearchFile(const TemporarySearchFile&) = delete;
    TemporarySearchFile& operator=(const TemporarySearchFile&) = delete;

    const QString& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    QString path_;
};

void copyTemplate(const QString& templatePath, const QString& destination) {
    std::error_code error;
    fs::copy_file(fsPath(templatePath), fsPath(destination), fs::copy_options::overwrite_existing,
                  error);
    if (error)
        fileFailure(QStringLiteral("cannot copy the template %1").arg(templatePath), error);
    // A read-only template must still give a search the crawl can write to.
    fs::permissions(fsPath(destination), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add, error);
    if (error)
        fileFailure(QStringLiteral("cannot make %1 writable").arg(destination), error);
}

void writeRows(const QString& path, const std::vector<QString>& startingURLs,
               const std::vector<EnteredKeyword>& keywords,
               const std::optional<CrawlPolicy>& policy) {
    SearchFile file;
    file.open(path, store::OpenMode::Write);
    if (policy)
        file.setPolicy(*policy);
    for (const QString& url : startingURLs)
        file.addStartingLink(url);
    for (const EnteredKeyword& entered : keywords) {
        // The priority goes in as typed; the database turns it into the stored number.
        file.addKeyword(entered.keyword, entered.priority);
    }
}

// Makes the rename itself survive a power cut.
void syncFolder(const QString& folder) {
    const store::FileDescriptor folderFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY));
    if (folderFd.get() >= 0)
        ::fsync(folderFd.get());
}

void replaceTarget(const QString& built, const QString& target) {
    for (const char* suffix : SideFileSuffixes)
        if (QFileInfo::exists(built + QLatin1String(suffix)))
            throw Failure(FileAccessCode,
                          QStringLiteral("the new search %1 is still open").arg(built));
    // Journal files left by a crash of a run on the earlier search would be replayed into the
    // new one; they belong to the file being replaced.
    for (const char* suffix : SideFileSuffixes) {
        std::error_code error;
        fs::remove(fsPath(target + QLatin1String(suffix)), error);
        if (error)
            fileFailure(QStringLiteral("cannot remove %1%2").arg(target, QLatin1String(suffix)),
                        error);
    }
    std::error_code error;
    fs::rename(fsPath(built), fsPath(target), error);
    if (error)
        fileFailure(QStringLiteral("cannot store the search as %1").arg(target), error);
}

} // namespace

QString SearchPath(const QString& programFolder, const QString& name) {
    return programFolder + u'/' + name + QStringLiteral(".mdb");
}

QString TemplatePath(const QString& programFolder) {
    return programFolder + u'/' + TemplateFileName;
}

void CheckSearchName(const QString& name) {
    if (name.contains(u'/') || name.contains(u'\\'))
        throw Failure(BadFileNameCode,
                      QStringLiteral("a search name cannot hold \"/\" or \"\\\", which "
                                     "would put the search outside the program folder"));
    if (name.contains(QChar(u'\0')))
        throw Failure(BadFileNameCode, QStringLiteral("a search name cannot hold a NUL character"));
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        throw Failure(BadFileNameCode,
                      QStringLiteral("a search name cannot be \".\" or \"..\", which name "
                                     "folders"));
}

bool FileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

void CreateSearchDatabase(const QString& programFolder, const QString& templatePath,
                          const QString& target, const std::vector<QString>& startingURLs,
                          const std::vector<EnteredKeyword>& keywords,
                          const std::optional<CrawlPolicy>& policy) {
    TemporarySearchFile built(programFolder);
    copyTemplate(templatePath, built.path());
    // The temporary file is closed again before it replaces target, or is removed.
    writeRows(built.path(), startingURLs, keywords, policy);
    replaceTarget(built.path(), target);
    built.keep();
    syncFolder(programFolder);
}

} // namespace spindrel::search
