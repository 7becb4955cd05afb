#pragma once

#include <cstddef>

namespace spindrel::fetch {

// Transfers in flight at once, to one host (scheme, host and port) and in all. A page fetched
// ahead counts until its visit takes it, so these also bound the pages held.
inline constexpr std::size_t MaxTransfersPerHost = 6;
inline constexpr std::size_t MaxTransfersInFlight = 16;
// Whether the crawl fetches the next links of its walk while a visit runs.
inline constexpr bool FetchAheadByDefault = true;

} // namespace spindrel::fetch
