#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace spindrel::text {

// Removes markup: everything from a "<" to the first ">" of the remaining text goes. A ">"
// that stands before the next "<" ends the tag early and repeats the text between them. The
// result is bounded so that a hostile page costs time and memory linear in its size.
//
// The bound: every character of the text that is kept at all is kept once, as it stands; the
// repeats that stray ">" characters make are kept while their total stays within
// length + 4 Mi characters, and later repeats are left out. So the result never exceeds
// StrippedTextLimit(text.size()) characters, and the text after a hostile stretch still counts.
QString StripTags(QString text);

// The most characters StripTags returns for a text of the given length.
qsizetype StrippedTextLimit(qsizetype textLength);

// The number of non-overlapping, case-insensitive occurrences of keyword in the page text with
// its tags stripped, found from left to right, capped at 10.
std::int32_t SearchForKW(const QString& pageText, const QString& keyword);
// The cap on a keyword's count.
inline constexpr std::int32_t KeywordCap = 10;

// For each keyword, what SearchForKW(pageText, keyword) gives, with the page stripped once.
std::vector<std::int32_t> CountKeywords(const QString& pageText,
                                        const std::vector<QString>& keywords);

} // namespace spindrel::text
