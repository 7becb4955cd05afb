#include "search/StartingURL.h"

namespace spindrel::search {

QString StartingURL(const QString& typed) {
    // Secure sites are as much a starting point as plain ones, so both schemes stay as typed.
    if (typed.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        typed.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return typed;
    return QStringLiteral("http://") + typed;
}

} // namespace spindrel::search
