#pragma once

#include <cstdint>

namespace spindrel::search {

// Codes of the failures that saving a search reports besides those of the database.
inline constexpr std::int32_t BadFileNameCode = 52; // a search name that is no file name
inline constexpr std::int32_t FileAccessCode = 75;  // the file system refused an operation

} // namespace spindrel::search
