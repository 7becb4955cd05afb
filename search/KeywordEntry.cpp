#include "search/KeywordEntry.h"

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

EnteredKeyword SplitTypedKeyword(const QString& typed) {
    const qsizetype colon = typed.lastIndexOf(u':');
    if (colon < 0)
        return {typed, {}};
    const QString after = typed.mid(colon + 1);
    if (!store::leadingNumber(after).has_value())
        return {typed, {}};
    return {typed.left(colon), after};
}

} // namespace spindrel::search
