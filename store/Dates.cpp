#include "store/Dates.h"

#include "failure/Failure.h"

namespace spindrel::store {

QDateTime dateFromText(const QString& text) {
    const QStringList parts = text.trimmed().split(u'/');
    if (parts.size() == 3) {
        bool okFirst = false, okSecond = false, okYear = false;
        const int first = parts[0].toInt(&okFirst);
        const int second = parts[1].toInt(&okSecond);
        const int year = parts[2].toInt(&okYear);
        if (okFirst && okSecond && okYear) {
            // "3/4/2020" becomes March 4; "25/12/2020" has no month 25, so the second reading
            // makes it December 25.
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

namespace {

int offsetOfValid(const QDateTime& local, bool& valid) {
    valid = local.isValid();
    return valid ? local.offsetFromUtc() : 0;
}

} // namespace

int LocalOffsets::offsetAt(QDate day, QTime time) {
    // Consecutive hours get consecutive keys, also across midnight: hour 23 of one day is followed
    // by hour 0 of the next.
    const std::int64_t hour = day.toJulianDay() * 24 + time.hour();
    auto found = hours_.find(hour);
    if (found == hours_.end()) {
        // Bounded, whatever dates a file holds.
        if (hours_.size() >= (1u << 16))
            hours_.clear();
        bool startValid = false, endValid = false;
        // One offset stands for the hour only when its first and last seconds are both valid and
        // agree; otherwise Varies is remembered and the exact time is looked up below.
        const int start = offsetOfValid(QDateTime(day, QTime(time.hour(), 0, 0)), startValid);
        const int end = offsetOfValid(QDateTime(day, QTime(time.hour(), 59, 59)), endValid);
        found = hours_.emplace(hour, startValid && endValid && start == end ? start : Varies).first;
    }
    if (found->second != Varies)
        return found->second;
    bool valid = false;
    const int offset = offsetOfValid(QDateTime(day, time), valid);
    if (valid)
        return offset;
    // Skipped by the clocks: the offset of the same time a day before, when the skip was ahead.
    const int before = offsetOfValid(QDateTime(day.addDays(-1), time), valid);
    if (valid)
        return before;
    // Last resort when the day before gives no valid time either: the offset at the instant these
    // figures name in UTC.
    return QDateTime(day, time, Qt::UTC).toLocalTime().offsetFromUtc();
}

QDateTime localDateTime(QDate day, QTime time, LocalOffsets& offsets) {
    return QDateTime(day, time, Qt::OffsetFromUTC, offsets.offsetAt(day, time));
}

QDateTime localDateTime(QDate day, QTime time) {
    thread_local LocalOffsets offsets;
    return localDateTime(day, time, offsets);
}

} // namespace spindrel::store
