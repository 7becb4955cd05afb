#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spindrel::fetch {

// At most this much of a robots.txt is read, in whole lines; the rest is left out.
inline constexpr std::size_t MaxRobotsBytes = 500 * 1024;
// What a fetch keeps of a robots.txt: the byte past the limit tells whether the limit cut a
// line, which is then left out rather than read as a shorter rule.
inline constexpr std::size_t RobotsBytesKept = MaxRobotsBytes + 1;

// What one host's robots.txt allows one crawler: the rules of the groups that name the
// crawler's product token (letter case ignored), else those of the groups for "*", merged. A
// path is allowed unless the longest pattern that matches it is a Disallow; an Allow wins a tie.
// Patterns may hold "*" (any run of characters) and end in "$" (the end of the path);
// percent-encoded characters are compared decoded where they are unreserved, and as their
// encoding otherwise.
class RobotsRules {
public:
    // Everything allowed: no robots.txt (an answer of 4xx), or one without a matching group.
    static RobotsRules AllowAll();
    // Everything disallowed: the robots.txt could not be had (5xx, unreachable).
    static RobotsRules DisallowAll();
    // The rules of body for the crawler named productToken. Only its first MaxRobotsBytes are
    // read, in whole lines: a line the limit cuts is left out, unless a line end or the end of
    // body follows the limit.
    static RobotsRules Parse(std::string_view body, std::string_view productToken);

    // Whether the path and query of a URL, as sent (RobotsPathOf), may be fetched.
    bool allows(std::string_view pathAndQuery) const;
    // The Crawl-delay of the matching groups, in seconds, if they give one.
    std::optional<double> crawlDelaySeconds() const { return crawlDelay_; }

    struct Rule {
        bool allow = false;
        std::string pattern; // normalised, runs of "*" as one; without the final "$"
        bool anchored = false;
        std::size_t length = 0;   // of the rule's path as written (normalised), "$" included
        std::size_t literals = 0; // characters of pattern other than "*"
    };

private:
    std::vector<Rule> rules_;
    bool disallowAll_ = false;
    std::optional<double> crawlDelay_;
};

// The path and query of url (its fragment left out) as robots.txt rules match them: "/" when
// it has no path.
std::string RobotsPathOf(std::string_view url);

// The robots.txt of the host of url: its scheme, host and port, and "/robots.txt".
std::string RobotsUrlOf(std::string_view url);

} // namespace spindrel::fetch
