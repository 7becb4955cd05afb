#pragma once

#include <QString>

#include <cstdint>

namespace spindrel::page {

// Removes markup: everything from a "<" to the first ">" of the remaining text goes. A ">"
// that stands before the next "<" ends the tag early and repeats the text between them. The
// result is bounded so that a hostile page costs time and memory linear in its size.
QString StripTags(QString text);

// The number of non-overlapping, case-insensitive occurrences of keyword in the page text with
// its tags stripped, found from left to right, capped at 10.
std::int32_t SearchForKW(const QString& pageText, const QString& keyword);

} // namespace spindrel::page
