#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spindrel::store {

class Connection;

// The promise of the links never visited, for a walk that takes the most promising first: a
// table of its own beside links, promise(URL, promise, found, place), one row per unvisited
// link. found is the best that the pages linking to it have said of it, promise that plus what
// its own URL says, and place its place in the table order (its row in links), which orders
// equal promises. Kept in the search file, so that a run that was killed or ends goes on in the
// same order. links and keywords are never touched.

// Adds the table and its index when the file lacks them, then gives every unvisited link that
// has no row one of promise 0 and drops the rows of links that are visited (a walk in table
// order visits links without dropping theirs).
void PrepareBestFirstWalk(Connection& connection);

// Stores the promise of a link just added to links at row place; a row it already has keeps
// the higher one.
void StorePromise(Connection& connection, const QString& url, std::int32_t promise,
                  std::int32_t found, std::int64_t place);
// A link found again on a page that says found of it: when that is more than the best said
// before, its promise rises by the difference.
void RaisePromise(Connection& connection, const QString& url, std::int32_t found);
// The link is being visited: it leaves the table.
void DropPromise(Connection& connection, const QString& url);

// A link the best-first walk stops at: its row in links and its URL.
struct PromisedLink {
    std::int64_t place = 0;
    QString url;
};
// The at most count unvisited links of highest promise, highest first, equal ones in table
// order; only rows of links the walk stops at count. Read through the table's index.
std::vector<PromisedLink> MostPromising(Connection& connection, std::size_t count);

// How many links the walk still stops at, wherever they stand.
std::int64_t CountWalkStops(Connection& connection);

} // namespace spindrel::store
