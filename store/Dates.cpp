#include "store/Dates.h"

#include "store/Failure.h"

namespace spindrel::store {

QDateTime dateFromText(const QString& text) {
    const QStringList parts = text.trimmed().split(u'/');
    if (parts.size() == 3) {
        bool okFirst = false, okSecond = false, okYear = false;
        const int first = parts[0].toInt(&okFirst);
        const int second = parts[1].toInt(&okSecond);
        const int year = parts[2].toInt(&okYear);
        if (okFirst && okSecond && okYear) {
            QDate date(year, first, second); // month first
            if (!date.isValid())
                date = QDate(year, second, first); // else day first
            // A day so far off that it has no time of day is no date either.
            if (date.isValid()) {
                QDateTime midnight(date, QTime(0, 0));
                if (midnight.isValid())
                    return midnight;
            }
        }
    }
    throw Failure(TypeMismatchCode, QStringLiteral("'%1' is not a date").arg(text));
}

QDateTime NeverSearched() {
    static const QDateTime never = dateFromText(QStringLiteral("1/1/1900"));
    return never;
}

} // namespace spindrel::store
