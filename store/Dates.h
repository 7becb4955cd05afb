#pragma once

#include <QDateTime>
#include <QString>

namespace spindrel::store {

// Reads a date written as "M/D/YYYY" (or "D/M/YYYY" where only that reading is valid), with
// no time of day. Fails with TypeMismatchCode when the text is not such a date.
QDateTime dateFromText(const QString& text);

// The date of a link that has not been visited: the text "1/1/1900" read as a date.
QDateTime NeverSearched();

} // namespace spindrel::store
