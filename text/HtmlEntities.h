#pragma once

#include <cstdint>
#include <string_view>

namespace spindrel::text {

// A named character reference of HTML: its name as written after "&" (with its ";", or without
// one for the few that browsers take bare), and the one or two characters it stands for.
struct HtmlEntity {
    std::string_view name;
    char32_t first;
    char32_t second; // 0 when it stands for one character
};

// The entity of exactly that name, or null.
const HtmlEntity* FindHtmlEntity(std::string_view name);

// The longest name an entity has, its ";" included.
inline constexpr std::size_t LongestHtmlEntityName = 32;

} // namespace spindrel::text
