// The robots.txt reader on arbitrary bytes: the first line of the input is the crawler's
// product token, the second the paths to ask about (separated by blanks), the rest the
// robots.txt.
//
// Checked: reading never fails; robots.txt itself is always allowed; the same text read again
// answers the same; and rules that only add an Allow of everything for another crawler change
// nothing for this one.
#include "fetch/Robots.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string_view nextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string token(nextLine(input));
    std::string_view pathLine = nextLine(input);
    std::vector<std::string> paths{"/", "/robots.txt"};
    while (!pathLine.empty()) {
        const std::size_t blank = pathLine.find(' ');
        paths.emplace_back(pathLine.substr(0, blank));
        pathLine =
            blank == std::string_view::npos ? std::string_view() : pathLine.substr(blank + 1);
    }
    const std::string robots(input);
    const auto rules = spindrel::fetch::RobotsRules::Parse(robots, token);
    const auto again = spindrel::fetch::RobotsRules::Parse(robots, token);
    // A group of its own in front: the text's first User-agent line begins a new group.
    const auto widened =
        spindrel::fetch::RobotsRules::Parse("User-agent: zzotherzz\nAllow: /\n" + robots, token);
    const bool other =
        token.size() == 9 && std::equal(token.begin(), token.end(), "zzotherzz",
                                        [](char a, char b) { return (a | 0x20) == b; });
    check(rules.allows("/robots.txt"));
    for (const std::string& path : paths) {
        check(rules.allows(path) == again.allows(path));
        (void)spindrel::fetch::RobotsPathOf(path);
        (void)spindrel::fetch::RobotsUrlOf(path);
        if (!other && robots.size() < spindrel::fetch::MaxRobotsBytes / 2)
            check(rules.allows(path) == widened.allows(path));
    }
    return 0;
}
