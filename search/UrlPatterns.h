#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace spindrel::search {

// The include or exclude patterns of a crawl policy, compiled once: regular expressions searched
// for anywhere in a URL. They are matched by RE2, in time linear in the URL whatever the pattern,
// so a pattern that would make a backtracking matcher run for seconds on one link cannot stall a
// run. RE2 takes Perl's syntax without the parts that need backtracking (backreferences,
// lookahead and lookbehind, atomic groups, possessive repeats).
class UrlPatterns {
public:
    UrlPatterns();
    // Fails with a Failure that names the first pattern that cannot be used (PatternProblem).
    explicit UrlPatterns(const QStringList& patterns);
    ~UrlPatterns();
    UrlPatterns(UrlPatterns&&) noexcept;
    UrlPatterns& operator=(UrlPatterns&&) noexcept;

    bool isEmpty() const { return expressions_.empty(); }
    // True when one of the patterns is found somewhere in utf8, a URL in UTF-8.
    bool anyFoundIn(std::string_view utf8) const;

private:
    std::vector<std::unique_ptr<re2::RE2>> expressions_;
};

// Why pattern cannot be used, with RE2's own reason, or nothing when it can.
std::optional<QString> PatternProblem(const QString& pattern);

} // namespace spindrel::search
