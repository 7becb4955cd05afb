#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace spindrel::bench {

// A search file for the crawl benchmark, written with SQLite directly so that preparing it costs
// the measured run nothing.
struct SearchSetup {
    QString templateFile;
    QString searchFile;
    QString startUrl;
    std::vector<std::pair<QString, int>> keywords;
    // Visited links stored before the starting URL, so that the walk has to pass them.
    int visitedLinks = 0;
    QString visitedPrefix = QStringLiteral("http://127.0.0.1/visited/");
    // Unvisited links stored after the visited ones and before the starting URL; the benchmark
    // points them at pages that do not exist.
    int deadLinks = 0;
    QString deadPrefix = QStringLiteral("http://127.0.0.1/dead/");
};

// Copies the template over the search file and stores the rows. Throws std::runtime_error.
void PrepareSearchFile(const SearchSetup& setup);

struct SearchCounts {
    long rows = 0;
    long visited = 0;
    long relevant = 0; // relevance above 0
};

SearchCounts CountSearch(const QString& searchFile);

} // namespace spindrel::bench
