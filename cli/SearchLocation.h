#pragma once

#include <QString>

namespace spindrel::cli {

// The folder that --folder names, as an absolute path; the program folder without it.
QString SearchFolder(const QString& folderOption, const QString& programFolder);

// True when a SEARCH argument is a path to a file (it holds "/") rather than a search's name.
bool IsSearchPath(const QString& search);

// The search a name given on the command line means: "cats" and "cats.mdb" (in any letter
// case) are both the search cats, whose file is cats.mdb.
QString SearchName(const QString& given);

// The file a SEARCH argument names: a path as it is (taken from the current folder when
// relative), otherwise the file of the search of that name in folder.
QString SearchFileFor(const QString& search, const QString& folder);

// What to do when searchFile, the file a SEARCH argument names, does not exist: how to make
// the search, or where else it may be. folderOption is --folder as given.
QString MissingSearchAdvice(const QString& search, const QString& searchFile,
                            const QString& folderOption, const QString& programFolder);

// Says on standard error why the search at searchFile cannot be used, with
// MissingSearchAdvice when the file does not exist; returns the exit status that says so.
int SearchUnusable(const QString& reason, const QString& search, const QString& searchFile,
                   const QString& folderOption, const QString& programFolder);

} // namespace spindrel::cli
