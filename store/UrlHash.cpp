#include "store/UrlHash.h"

#include <cstdint>
#include <cstring>

namespace spindrel::store {

std::size_t UrlHash::operator()(QStringView url) const noexcept {
    // Every unit, four at a time: a hash of the URL's end alone would let a page of links
    // that differ only early on make every look-up compare them all.
    const auto* units = reinterpret_cast<const char16_t*>(url.data());
    const std::size_t n = std::size_t(url.size());
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    for (; i < n; ++i)
        h = (h ^ units[i]) * 0x100000001b3ULL;
    return std::size_t(h);
}

} // namespace spindrel::store
