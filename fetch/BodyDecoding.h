#pragma once

#include <QString>

#include <string_view>

namespace spindrel::fetch {

// How many leading bytes of a body are searched for a <meta> charset declaration.
inline constexpr std::size_t MetaCharsetWindow = 4096;

// Turns a fetched body into text. The charset comes from the Content-Type header value, else a
// byte-order mark, else a <meta charset> or <meta http-equiv="Content-Type"> in the first
// MetaCharsetWindow bytes, else UTF-8 when the bytes are valid UTF-8, else Windows-1252. Labels
// are those browsers know, mapped as browsers map them (CharsetOfLabel); a label this program
// does not know or cannot read falls through to the next rule. A <meta> naming UTF-16 or UTF-32
// means UTF-8, one naming x-user-defined Windows-1252. Malformed sequences become U+FFFD; NUL
// bytes stay characters.
QString DecodeBody(std::string_view body, std::string_view contentType);

// Exposed for tests: the charset parameter of a Content-Type value ("" when there is none).
std::string_view CharsetOfContentType(std::string_view contentType);

// Exposed for tests: the charset label of the first <meta> that declares one within the
// window ("" when none does).
std::string_view CharsetOfMeta(std::string_view body);

// Exposed for tests: whether bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

} // namespace spindrel::fetch
