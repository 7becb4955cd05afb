#include "cli/SearchLocation.h"

#include "search/SearchDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace spindrel::cli {

QString SearchFolder(const QString& folderOption, const QString& programFolder) {
    if (folderOption.isEmpty())
        return programFolder;
    return QDir::cleanPath(QDir(folderOption).absolutePath());
}

QString SearchFileFor(const QString& search, const QString& folder) {
    if (search.contains(u'/') || search.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        return QFileInfo(search).absoluteFilePath();
    return search::SearchPath(folder, search);
}

} // namespace spindrel::cli
