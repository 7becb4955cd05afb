#pragma once

#include "search/CrawlPolicy.h"
#include "search/KeywordEntry.h"

#include <QString>

#include <optional>
#include <vector>

namespace spindrel::search {

// Where a search named name lives: the program folder, "/", the name and ".mdb".
QString SearchPath(const QString& programFolder, const QString& name);
// The template every new search is copied from: TemplateFileName in the program folder.
inline const QString TemplateFileName = QStringLiteral("template.mdb");
QString TemplatePath(const QString& programFolder);

// Fails with BadFileNameCode, saying why, for a name that would put the search outside the
// program folder or is no file name at all: one holding "/", "\" or a NUL, or "." or "..".
void CheckSearchName(const QString& name);

// True when a file (not a folder) exists at path.
bool FileExists(const QString& path);

// Makes target a fresh copy of the template holding exactly these starting URLs and keywords,
// and the crawl policy when one is given.
// The copy is built in a temporary file in the program folder, which is closed once every row is
// stored; only then does it replace target. Any failure is a Failure; target is then left
// as it was and no file is left behind.
void CreateSearchDatabase(const QString& programFolder, const QString& templatePath,
                          const QString& target, const std::vector<QString>& startingURLs,
                          const std::vector<EnteredKeyword>& keywords,
                          const std::optional<CrawlPolicy>& policy = std::nullopt);

} // namespace spindrel::search
