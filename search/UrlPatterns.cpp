#include "search/UrlPatterns.h"

#include "failure/Failure.h"

#include <QRegularExpression>

#include <re2/re2.h>

namespace spindrel::search {

namespace {

// The options every pattern is compiled with: Perl's syntax and leftmost-first matching, as
// the patterns were read before RE2 matched them, and no log of refused patterns on standard
// error (the refusal is told to the user instead).
RE2::Options patternOptions() {
    RE2::Options options;
    options.set_log_errors(false);
    return options;
}

std::unique_ptr<RE2> compiled(const QString& pattern) {
    const QByteArray utf8 = pattern.toUtf8();
    return std::make_unique<RE2>(re2::StringPiece(utf8.constData(), std::size_t(utf8.size())),
                                 patternOptions());
}

QString problemOf(const QString& pattern, const RE2& expression) {
    const QString reason = QString::fromStdString(expression.error());
    // A pattern that a backtracking matcher would take asks for what RE2 leaves out on purpose;
    // saying so tells the user what to write instead.
    if (QRegularExpression(pattern).isValid())
        return QStringLiteral("\"%1\" is a regular expression this program cannot match: %2 "
                              "(patterns are matched in linear time, which leaves out "
                              "backreferences, lookahead and lookbehind)")
            .arg(pattern, reason);
    return QStringLiteral("\"%1\" is not a regular expression: %2").arg(pattern, reason);
}

} // namespace

UrlPatterns::UrlPatterns() = default;
UrlPatterns::~UrlPatterns() = default;
UrlPatterns::UrlPatterns(UrlPatterns&&) noexcept = default;
UrlPatterns& UrlPatterns::operator=(UrlPatterns&&) noexcept = default;

UrlPatterns::UrlPatterns(const QStringList& patterns) {
    expressions_.reserve(std::size_t(patterns.size()));
    for (const QString& pattern : patterns) {
        std::unique_ptr<RE2> expression = compiled(pattern);
        if (!expression->ok())
            throw Failure(TypeMismatchCode, problemOf(pattern, *expression));
        expressions_.push_back(std::move(expression));
    }
}

bool UrlPatterns::anyFoundIn(std::string_view utf8) const {
    const re2::StringPiece text(utf8.data(), utf8.size());
    for (const std::unique_ptr<RE2>& expression : expressions_)
        if (RE2::PartialMatch(text, *expression))
            return true;
    return false;
}

std::optional<QString> PatternProblem(const QString& pattern) {
    const std::unique_ptr<RE2> expression = compiled(pattern);
    if (expression->ok())
        return std::nullopt;
    return problemOf(pattern, *expression);
}

} // namespace spindrel::search
