#include "search/KeywordEntry.h"

#include "store/Failure.h"
#include "store/LeadingNumber.h"

#include <cmath>

namespace spindrel::search {

QString CheckedPriority(const QString& priorityText) {
    // A text that does not begin with a number reads as 0, which is out of range.
    const double value = store::leadingNumber(priorityText).value_or(0.0);
    if (!std::isfinite(value) || value < 1 || value > 10)
        return QStringLiteral("5");
    return priorityText;
}

QString MakeKeywordEntry(const QString& keyword, const QString& priorityText) {
    return keyword + u':' + priorityText;
}

SplitEntry SplitKeywordEntry(const QString& entry) {
    const qsizetype colon = entry.indexOf(u':');
    if (colon < 0)
        throw store::Failure(store::InvalidArgumentCode,
                             QStringLiteral("the keyword entry '%1' has no priority").arg(entry));
    return {entry.left(colon), entry.mid(colon + 1)};
}

} // namespace spindrel::search
