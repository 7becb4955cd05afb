#pragma once

#include <cstddef>

namespace spindrel::fetch {

// Transfers talking to one host (scheme, host and port) at once, and transfers in flight in all.
// A page fetched ahead counts in all until its visit takes it, so that at most
// MaxTransfersInFlight - 1 links are fetched ahead of the visit's own, pages held included.
inline constexpr std::size_t MaxTransfersPerHost = 6;
inline constexpr std::size_t MaxTransfersInFlight = 16;
// Pages fetched ahead for links that then left the walk's next ones, kept for their visits
// beside the places ahead (within the bytes held ahead): walking best-first, the leading links
// change at every visit, and a host's few places must not stay taken by pages of links that
// fell back for a while.
inline constexpr std::size_t MostPagesSetAside = 4 * MaxTransfersInFlight;
// Whether the crawl fetches the next links of its walk while a visit runs.
inline constexpr bool FetchAheadByDefault = true;

// Redirects followed in a row, and the largest body taken (counted after decompression).
inline constexpr long MaxRedirects = 10;
inline constexpr std::size_t MaxBodyBytes = 16 * 1024 * 1024;

} // namespace spindrel::fetch
