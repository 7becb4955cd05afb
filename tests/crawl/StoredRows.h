#pragma once

#include "tests/support/SearchFile.h"

#include <QString>

#include <ostream>
#include <vector>

namespace spindrel::test {

// What a stored row says, the stamp's moment left out (two crawls are never at the same time).
struct Stored {
    QString url;
    bool starting;
    int relevance;
    bool visited;
    bool operator==(const Stored&) const = default;
};

inline std::vector<Stored> storedRows(const QString& file) {
    std::vector<Stored> rows;
    for (const LinkRow& row : readLinks(file))
        rows.push_back({row.url, row.starting, row.relevance, row.searched != NeverSearchedText});
    return rows;
}

inline void PrintTo(const Stored& row, std::ostream* out) {
    *out << row.url.toStdString() << " starting=" << row.starting << " relevance=" << row.relevance
         << " visited=" << row.visited;
}

} // namespace spindrel::test
