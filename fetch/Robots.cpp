#include "fetch/Robots.h"

#include "text/UrlParts.h"

#include <algorithm>
#include <cstdlib>

namespace spindrel::fetch {

namespace {

// Folds ASCII only, whatever the locale, and accepts a negative char, which std::tolower must not
// be given.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Gives -1 for a character that is no hexadecimal digit; normalised checks for that before it
// decodes.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void appendEncoded(std::string& out, unsigned char c) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    out += '%';
    out += Hex[c >> 4];
    out += Hex[c & 0xF];
}

// One spelling for every way of writing the same path: an unreserved character written
// percent-encoded is decoded, every other encoding gets upper-case digits, and characters that
// a URL must encode (outside ASCII, controls, blanks) are encoded.
std::string normalised(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A "%" without two hexadecimal digits after it is kept as it stands. "%7e" becomes "~",
        // but "%2f" becomes "%2F" and so stays distinct from a plain "/".
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            const auto decoded =
                static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            if (unreserved(decoded))
                out += static_cast<char>(decoded);
            else
                appendEncoded(out, decoded);
            i += 2;
        } else if (c >= 0x80 || c <= 0x20 || c == 0x7F) {
            appendEncoded(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Whether pattern, in which "*" stands for any run of characters, matches all of text (with
// openEnd, the beginning of text: as if pattern ended in "*").
bool globMatches(std::string_view pattern, std::string_view text, bool openEnd) {
    // Walks both strings once and goes back only to the latest "*", which first stands for nothing
    // and takes one more character at each mismatch. With "/a*c" against "/abcc" and no open end,
    // the star first takes "b"; the first "c" then ends the pattern too early, so the star takes
    // "bc" and the last "c" matches. resumeAt only grows between stars, so the loop ends.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (openEnd && p == pattern.size()) {
            // With an open end, a used-up pattern has matched, whatever text is left.
            return true;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    // The text is used up: only stars, which may stand for nothing, can remain in a matching
    // pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool ruleMatches(const RobotsRules::Rule& rule, std::string_view path) {
    // A pattern longer than the path cannot match it: a hostile robots.txt of long patterns
    // costs nothing per path.
    if (rule.literals > path.size())
        return false;
    // Unless anchored, a pattern matches the beginning of the path: what follows is anything.
    return globMatches(rule.pattern, path, !rule.anchored);
}

// pattern with each run of "*" as one, which matches the same.
std::string oneStarPerRun(const std::string& pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (const char c : pattern)
        if (c != '*' || out.empty() || out.back() != '*')
            out += c;
    return out;
}

// The crawler name a User-agent line gives: its first run of letters, "_" and "-"; "*" for
// the group of every crawler.
std::string_view agentToken(std::string_view value) {
    if (!value.empty() && value.front() == '*')
        return value.substr(0, 1);
    std::size_t end = 0;
    while (end < value.size()) {
        const char c = value[end];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
            break;
        ++end;
    }
    return value.substr(0, end);
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// body without what lies past MaxRobotsBytes, and without the line the limit cuts: a rule cut
// short would match more than the site wrote ("Disallow: /private-area" read as "/p").
std::string_view withinLimit(std::string_view body) {
    if (body.size() <= MaxRobotsBytes)
        return body;
    const bool cutInsideALine = !isLineEnd(body[MaxRobotsBytes]);
    body = body.substr(0, MaxRobotsBytes);
    if (!cutInsideALine)
        return body;
    const std::size_t lastLineEnd = body.find_last_of("\r\n");
    return lastLineEnd == std::string_view::npos ? std::string_view()
                                                 : body.substr(0, lastLineEnd + 1);
}

// One block of the file while it is being parsed: the crawler names it is for, and what it asks of
// them. A group may hold no rules and still count as naming its crawlers.
struct Group {
    std::vector<std::string> agents;
    std::vector<RobotsRules::Rule> rules;
    std::optional<double> crawlDelay;
};

} // namespace

RobotsRules RobotsRules::AllowAll() {
    return RobotsRules();
}

RobotsRules RobotsRules::DisallowAll() {
    RobotsRules rules;
    rules.disallowAll_ = true;
    return rules;
}

RobotsRules RobotsRules::Parse(std::string_view body, std::string_view productToken) {
    body = withinLimit(body);
    std::vector<Group> groups;
    // A User-agent line after a rule begins a new group; those before the first rule share one.
    bool groupHasRules = true;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view line = body.substr(start, end - start);
        start = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalIgnoringCase(key, "user-agent")) {
            if (groupHasRules) {
                groups.emplace_back();
                groupHasRules = false;
            }
            groups.back().agents.emplace_back(agentToken(value));
        } else if (equalIgnoringCase(key, "allow") || equalIgnoringCase(key, "disallow")) {
            if (groups.empty())
                continue; // rules before any group bind no crawler
            groupHasRules = true;
            // An empty path matches nothing.
            if (value.empty())
                continue;
            Rule rule;
            rule.allow = equalIgnoringCase(key, "allow");
            std::string_view pattern = value;
            if (pattern.back() == '$') {
                rule.anchored = true;
                pattern.remove_suffix(1);
            }
            const std::string written = normalised(pattern);
            rule.length = written.size() + (rule.anchored ? 1 : 0);
            rule.pattern = oneStarPerRun(written);
            rule.literals = std::size_t(std::count_if(rule.pattern.begin(), rule.pattern.end(),
                                                      [](char c) { return c != '*'; }));
            groups.back().rules.push_back(std::move(rule));
        } else if (equalIgnoringCase(key, "crawl-delay")) {
            if (groups.empty())
                continue;
            groupHasRules = true;
            const std::string number(value);
            char* parsedEnd = nullptr;
            const double seconds = std::strtod(number.c_str(), &parsedEnd);
            if (!number.empty() && parsedEnd == number.c_str() + number.size() && seconds >= 0 &&
                seconds < 1e9)
                groups.back().crawlDelay = seconds;
        }
    }

    auto merged = [&](auto&& names) {
        RobotsRules rules;
        bool found = false;
        for (const Group& group : groups) {
            if (!std::any_of(group.agents.begin(), group.agents.end(), names))
                continue;
            found = true;
            rules.rules_.insert(rules.rules_.end(), group.rules.begin(), group.rules.end());
            if (group.crawlDelay)
                rules.crawlDelay_ = std::max(rules.crawlDelay_.value_or(0.0), *group.crawlDelay);
        }
        return found ? std::optional<RobotsRules>(std::move(rules)) : std::nullopt;
    };
    if (!productToken.empty())
        if (auto own =
                merged([&](const std::string& a) { return equalIgnoringCase(a, productToken); }))
            return std::move(*own);
    if (auto every = merged([](const std::string& a) { return a == "*"; }))
        return std::move(*every);
    return AllowAll();
}

bool RobotsRules::allows(std::string_view pathAndQuery) const {
    const std::string path =
        normalised(pathAndQuery.empty() ? std::string_view("/") : pathAndQuery);
    // The robots.txt itself is always allowed.
    if (path == "/robots.txt")
        return true;
    if (disallowAll_)
        return false;
    // The most specific rule is the one of the longest pattern, in octets.
    std::optional<std::size_t> longest;
    // A path that no rule matches is allowed. With "Disallow: /a" (length 2) and "Allow: /a/b"
    // (length 4), "/a/x" is refused and "/a/b/c" allowed.
    bool allowed = true;
    for (const Rule& rule : rules_) {
        if (!ruleMatches(rule, path))
            continue;
        const std::size_t length = rule.length;
        if (!longest || length > *longest) {
            longest = length;
            // The order of the rules does not matter: a longer match replaces the verdict, and at
            // equal length an allow wins over a disallow.
            allowed = rule.allow;
        } else if (length == *longest && rule.allow) {
            allowed = true;
        }
    }
    return allowed;
}

std::string RobotsPathOf(std::string_view url) {
    const std::string_view asked = text::SplitUrl(url).pathAndQuery();
    // An empty path, with or without a query, is asked of "/".
    if (!asked.empty() && asked.front() == '/')
        return std::string(asked);
    return '/' + std::string(asked);
}

std::string RobotsUrlOf(std::string_view url) {
    const text::TargetParts parts = text::SplitUrl(url);
    return std::string(parts.hasAuthority ? parts.origin() : url) + "/robots.txt";
}

} // namespace spindrel::fetch
