#pragma once

#include <QString>

#include <optional>

namespace spindrel::store {

// Reads the number that a text begins with. Blanks, tabs and line feeds anywhere in the text
// are ignored; then the longest leading part that forms a number is taken: an optional sign,
// digits with at most one decimal point, an optional exponent, or a hexadecimal or octal
// number after &H or &O. Empty when the text does not begin with a number.
std::optional<double> leadingNumber(const QString& text);

} // namespace spindrel::store
