#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace spindrel::store {

class Connection;

// The crawl policy's own table beside links and keywords, policy(name, value): one row per
// setting, a setting that takes several values one row per value, in the order stored. The
// store knows nothing of what the settings mean.
using PolicyRows = std::vector<std::pair<QString, QString>>;

// The rows of the policy table in stored order, or nothing when the file has no such table.
// Fails as every read of the file does.
std::optional<PolicyRows> ReadPolicyRows(Connection& connection);

// Makes the policy table when the file has none and replaces its rows with rows. The caller
// groups this with its other writes when it wants them stored together.
void WritePolicyRows(Connection& connection, const PolicyRows& rows);

// The URLs of the starting links, in stored order.
std::vector<QString> ReadStartingUrls(Connection& connection);

// How many links the file holds, and how many of them were never visited.
struct LinkCounts {
    long long links = 0;
    long long unvisited = 0;
};
LinkCounts ReadLinkCounts(Connection& connection);

} // namespace spindrel::store
