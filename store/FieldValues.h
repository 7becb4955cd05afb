#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace spindrel::store {

// The kinds of value the search tables hold, and how each is stored and read back.
enum class FieldKind {
    Text,  // URL, keyword: text
    Flag,  // starting: 1 or 0, read as bool
    Int32, // relevance
    Int16, // importance: -32768..32767
    Date,  // searched: local time as 'YYYY-MM-DD HH:MM:SS'
};

// The value a field reads back as after value has been written to it. Fails with
// TypeMismatchCode (not a value of the kind) or OverflowCode (outside the kind's range), with a
// description that names the value and the field.
QVariant fieldValueOf(FieldKind kind, const QVariant& value, QLatin1StringView field);

// Dates as stored: local time 'YYYY-MM-DD HH:MM:SS'.
QString storedDateText(const QDateTime& local);
// Empty when the text is not a stored date: 'YYYY-MM-DD HH:MM:SS', a day of the years 1 to 9999
// and a time of day, read as local time without a clock look-up (localDateTime).
std::optional<QDateTime> dateFromStored(const char* text, int size);

// Rounds to the nearest whole number, and a half to the even neighbour.
double roundHalfEven(double value);

} // namespace spindrel::store
