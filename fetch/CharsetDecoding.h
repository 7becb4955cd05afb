#pragma once

#include "fetch/CharsetLabels.h"

#include <QString>

#include <string_view>

namespace spindrel::fetch {

// Whether this program can read text in charset. UTF-8, UTF-16, UTF-32, Windows-1252,
// x-user-defined and the replacement charset are read by its own code; the others by the
// system's ICU through Qt, and a charset missing from the system's ICU data cannot be read.
bool CanDecode(Charset charset);

// The bytes read as charset, which CanDecode must allow. A leading byte-order mark of the
// charset's own is skipped (UTF-8, UTF-16, UTF-32); malformed sequences, bytes the charset
// leaves unassigned and a character cut off at the end become U+FFFD; NUL bytes stay
// characters. Safe to call from any thread: every call makes its own decoder.
QString DecodeAs(std::string_view bytes, Charset charset);

} // namespace spindrel::fetch
