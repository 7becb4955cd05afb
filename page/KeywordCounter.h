#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace spindrel::page {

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

    // The same count, given the text already folded unit by unit (FoldText): the text is then
    // folded once for all keywords, and an occurrence is an exact match of the folded keyword.
    std::int32_t countFolded(QStringView text, const std::vector<char16_t>& folded,
                             std::int32_t cap) const;

    // Every unit of text in folded form, surrogates unchanged.
    static void FoldText(QStringView text, std::vector<char16_t>& folded);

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

} // namespace spindrel::page
