#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace spindrel::fetch {

// The step by which the decoders pass runs of ASCII, most of a page.
inline constexpr std::size_t AsciiWordBytes = sizeof(std::uint64_t);

// Whether bytes holds AsciiWordBytes bytes from position at, every one of them ASCII.
inline bool IsAsciiWordAt(std::string_view bytes, std::size_t at) {
    if (at + AsciiWordBytes > bytes.size())
        return false;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, AsciiWordBytes);
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace spindrel::fetch
