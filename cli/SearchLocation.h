#pragma once

#include <QString>

namespace spindrel::cli {

// The folder that --folder names, as an absolute path; the program folder without it.
QString SearchFolder(const QString& folderOption, const QString& programFolder);

// The file a SEARCH argument names: itself when it holds "/" or ends in ".mdb" in any letter
// case (a path, taken from the current folder when relative), otherwise the search of that
// name in folder.
QString SearchFileFor(const QString& search, const QString& folder);

} // namespace spindrel::cli
