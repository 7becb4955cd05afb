#pragma once

#include <QString>

namespace spindrel::search {

// The priority text as the keyword window keeps it: a text whose leading number lies within
// 1 to 10 stays as typed; anything else (no number, out of range, beyond any number) becomes
// the default "5".
QString CheckedPriority(const QString& priorityText);

// A keyword entry as the new-search window lists it: keyword, ":" and priority text.
QString MakeKeywordEntry(const QString& keyword, const QString& priorityText);

// An entry split at its first ":": the keyword before it and the importance text after it.
// An entry without ":" is no keyword entry and fails.
struct SplitEntry {
    QString keyword;
    QString importance;
};
SplitEntry SplitKeywordEntry(const QString& entry);

} // namespace spindrel::search
