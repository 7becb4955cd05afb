#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace spindrel::store {

class Connection;

// What a walk that takes the most promising link first keeps in the search file, in tables of
// its own beside links (links and keywords are never touched):
//   - promise(URL, promise, found, place, finder, grp), one row per unvisited link: found is
//     the best that the pages linking to it have said of it, promise that plus what its own
//     URL says (its static promise), place its place in the table order (its row in links),
//     which orders equal promises, finder the row of the visited page on which it was first
//     found (0 for none), and grp the group of the URL tree it belongs to (NULL until the
//     walk gives it one). Read through its index by group, highest promise first.
//   - walk(place, finder, relevance), one row per visit of the walk, in visit order: what
//     the walk learns from is rebuilt from it at a run's start, so that a run that was killed
//     or ends goes on with what it had learnt.

// Adds the tables and the index when the file lacks them (a promise table of an earlier
// layout gains its finder and group), then gives every unvisited link that has no row one of
// promise 0 and drops the rows of links that are visited (a walk in table order visits links
// without dropping theirs). Rows that are whole already, as the run before left them, are
// known as such without going through the links.
void PrepareBestFirstWalk(Connection& connection);

// A link's promise row as the walk orders it.
struct PromiseRow {
    std::int64_t group = 0;
    std::int32_t promise = 0;
    std::int64_t place = 0;
    std::int64_t finder = 0;
};

// A promise row as stored, with the best its finders said of the link and the table's own
// rowid: kept by a caller that wrote the row, so that changing it later needs no look-up by URL.
struct KeptPromise {
    PromiseRow row;
    std::int64_t promise = 0; // as stored, in 64 bits
    std::int64_t found = 0;
    std::int64_t rowid = 0;
};

// Stores the promise of a link just added to links at row place, first found on the visited
// page at finder; a row it already has keeps the higher one, and its own place, finder and
// group. The new row as stored, or none when the link had a row already.
std::optional<KeptPromise> StorePromise(Connection& connection, const QString& url,
                                        std::int32_t promise, std::int32_t found,
                                        std::int64_t place, std::int64_t finder,
                                        std::int64_t group);
// A link found again on a page that says found of it: when that is more than the best said
// before, its promise rises by the difference, and the risen row is given.
std::optional<PromiseRow> RaisePromise(Connection& connection, const QString& url,
                                       std::int32_t found);
// The same for a row whose stored state is kept, which is brought up to date.
std::optional<PromiseRow> RaiseKeptPromise(Connection& connection, KeptPromise& kept,
                                           std::int32_t found);
// The link is being visited: it leaves the table, and its row is given (none when it had
// none).
std::optional<PromiseRow> TakePromise(Connection& connection, const QString& url);
// The same for a row whose stored state is kept.
PromiseRow TakeKeptPromise(Connection& connection, const KeptPromise& kept);

// A link the best-first walk stops at: its row in links and its URL.
struct PromisedLink {
    std::int64_t place = 0;
    QString url;
    std::int32_t promise = 0;
};
// The at most count unvisited links of highest static promise, highest first, equal ones in
// table order; only rows of links the walk stops at count.
std::vector<PromisedLink> MostPromising(Connection& connection, std::size_t count);
// The same within one group, read through the table's index.
std::vector<PromisedLink> MostPromisingOf(Connection& connection, std::int64_t group,
                                          std::size_t count);

// Each group the rows name, in the order of their numbers, with its most promising row (place
// its row in links) and how many rows it holds, read in one pass of the table's index. Made
// for a table just prepared, whose rows all name links the walk stops at.
struct GroupLead {
    std::int64_t group = 0;
    PromisedLink best;
    std::int64_t links = 0;
};
std::vector<GroupLead> PromiseGroupLeads(Connection& connection);
// Rows without a group: each is handed to groupOf, with its promise and place, in the order of
// the walk's index (highest promise first, then table order), and its answer is stored; a
// batch at a time, all in one transaction.
void GroupUngrouped(Connection& connection,
                    const std::function<std::int64_t(const QString& url, std::int32_t promise,
                                                     std::int64_t place)>& groupOf);

// The walk's visit of the link at place, found first at finder, came to relevance.
void LogWalkVisit(Connection& connection, std::int64_t place, std::int64_t finder,
                  std::int32_t relevance);
// Every visit the walk can learn from, in visit order: first the visited links of the table
// that no walk row names (visited in table order, or before the walk kept its rows), in table
// order, then the walk's rows. Each is handed over with its link's URL.
void ForEachWalkVisit(Connection& connection,
                      const std::function<void(std::int64_t place, const QString& url,
                                               std::int64_t finder, std::int32_t relevance)>& take);

// The last row of links: how many links a walk made ready goes through, at most (links are
// never taken out).
std::int64_t LastLinkRow(Connection& connection);

// How many links the walk still stops at, wherever they stand.
std::int64_t CountWalkStops(Connection& connection);

} // namespace spindrel::store
