#pragma once

#include <QString>

namespace spindrel::search {

// A keyword and its priority text as they were entered, kept apart: the keyword may hold ":"
// itself, so the two are never read back from the entry text that joins them.
struct EnteredKeyword {
    QString keyword;
    QString priority;
};

// The priority text as the keyword window keeps it: a text whose leading number lies within
// 1 to 10 stays as typed; anything else (no number, out of range, beyond any number) becomes
// the default "5".
QString CheckedPriority(const QString& priorityText);

// A keyword entry as the new-search window lists it: keyword, ":" and priority text.
QString MakeKeywordEntry(const QString& keyword, const QString& priorityText);

// A keyword and its priority typed as one text, KEYWORD or KEYWORD:PRIORITY. What follows the
// last ":" is the priority only when it is one: a text that begins with a number as the keyword
// window reads it (blanks aside), such as "8", "11", "7.5" or "7th". Otherwise, and when nothing
// follows the ":", the whole text is the keyword and the priority is empty. So "std::vector:8"
// is std::vector with 8, while "std::vector", "http:" and "word:abc" are keywords of their own.
EnteredKeyword SplitTypedKeyword(const QString& typed);

} // namespace spindrel::search
