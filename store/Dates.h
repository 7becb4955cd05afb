#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <unordered_map>

namespace spindrel::store {

// Reads a date written as "M/D/YYYY" (or "D/M/YYYY" where only that reading is valid), with
// no time of day. Fails with TypeMismatchCode when the text is not such a date.
QDateTime dateFromText(const QString& text);

// The date of a link that has not been visited: the text "1/1/1900" read as a date.
QDateTime NeverSearched();

// The local time zone's offset from UTC at a local date and time, asked of the system once per
// hour of the calendar and then remembered, so that reading many stored dates costs no clock
// look-up each. An hour within which the offset changes is asked about each time. A time that
// the clocks skip gets the offset in force before the skip (02:30 on a night that goes from
// 02:00 to 03:00 is 03:30 of the new offset), so every well-formed date and time is an instant.
class LocalOffsets {
public:
    int offsetAt(QDate day, QTime time);

private:
    static constexpr int Varies = INT32_MIN;
    std::unordered_map<std::int64_t, int> hours_;
};

// day and time as local time, through offsets: the instant, with the fixed offset in force then.
QDateTime localDateTime(QDate day, QTime time, LocalOffsets& offsets);

// The same through this thread's own LocalOffsets, which reads the time zone once per hour.
QDateTime localDateTime(QDate day, QTime time);

} // namespace spindrel::store
