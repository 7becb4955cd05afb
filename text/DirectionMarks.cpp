/*
 * Checks one UTF-16 unit against fixed values and ranges, keeping no state.
 */
#include "text/DirectionMarks.h"

namespace spindrel::text {

bool TurnsTextDirection(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace spindrel::text
