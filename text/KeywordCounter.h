#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace spindrel::text {

// Counts the non-overlapping occurrences of one keyword in a text, found from left to right
// without regard to letter case, up to a cap. Two characters match when Qt's case-insensitive
// comparison (Unicode simple case folding, one UTF-16 unit at a time) takes them as equal, so an
// occurrence always covers exactly as many characters as the keyword has.
//
// Built once per keyword; counting then scans for the few characters that can start an
// occurrence, several characters at a time, and compares only at those places.
class KeywordCounter {
public:
    explicit KeywordCounter(const QString& keyword);

    std::int32_t count(QStringView text, std::int32_t cap) const;

    // The same count in a text already folded unit by unit (FoldTable), where an occurrence is
    // an exact match of the folded keyword: the page is then folded once for all keywords.
    // Not for a keyword that needsPlainText().
    std::int32_t countFolded(QStringView folded, std::int32_t cap) const;

    // countFolded() of every counter at once, written to counts (one per counter): the folded
    // text is read once for all keywords, and reading ends as soon as every keyword has
    // reached the cap. Not for counters that needsPlainText().
    static void CountFoldedTogether(QStringView folded,
                                    const std::vector<const KeywordCounter*>& counters,
                                    std::int32_t cap, std::int32_t* counts);

    // True for a keyword holding a surrogate: Qt folds those by whole code points, so it is
    // counted in the plain text with count().
    bool needsPlainText() const { return !keyword_.isEmpty() && folded_.empty(); }

    // The folded form of every UTF-16 unit, indexed by the unit; surrogates fold to themselves.
    static const char16_t* FoldTable();

private:
    bool matchesAt(QStringView text, qsizetype at) const;
    std::int32_t countWithQt(QStringView text, std::int32_t cap) const;

    QString keyword_;
    // The keyword's characters in folded form; empty when the keyword holds a surrogate, which
    // is then found by Qt's own search.
    std::vector<char16_t> folded_;
    // Every character whose folded form equals that of the keyword's first character.
    std::vector<char16_t> firstUnits_;
};

} // namespace spindrel::text
