#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spindrel::store {

class Connection;

// The promise of the links never visited, for a walk that takes the most promising first: a
// table of its own beside links, promise(URL, promise, place), one row per unvisited link, where
// place is the link's place in the table order (its row in links), which orders equal promises.
// Kept in the search file, so that a run that was killed or ends goes on in the same order.
// links and keywords are never touched.

// Adds the table and its index when the file lacks them, then gives every unvisited link that
// has no row one of promise 0 and drops the rows of links that are visited (a walk in table
// order visits links without dropping theirs).
void PrepareBestFirstWalk(Connection& connection);

// Stores the promise of a link just added to links at row place; a row it already has keeps
// the higher promise.
void StorePromise(Connection& connection, const QString& url, std::int32_t promise,
                  std::int64_t place);
// A link found again: its promise becomes promise when that is higher.
void RaisePromise(Connection& connection, const QString& url, std::int32_t promise);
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
