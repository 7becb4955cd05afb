#pragma once

namespace spindrel::text {

// Whether c is a mark that embeds, overrides or isolates a direction of text, or an invisible
// one that sets it (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). Outside text
// that holds one can read as other text: "gpj.exe" after U+202E shows as "exe.jpg".
bool TurnsTextDirection(char16_t c);

} // namespace spindrel::text
