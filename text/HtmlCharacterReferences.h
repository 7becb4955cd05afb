#pragma once

#include <QString>
#include <QStringView>

namespace spindrel::text {

// Reads the character reference that begins with the "&" at page[at], as a browser reads one in
// text or, with inAttribute, in an attribute's value: "&#38;", "&#x26;", "&amp;", and the
// entities that browsers take without their ";" ("&copy 2024"). Appends what it stands for to
// out and gives the place behind it; what is no reference is appended as written ("&" alone, or
// a bare entity name before "=" or a letter in an attribute, as in "?a=1&copy=2").
qsizetype ReadCharacterReference(QStringView page, qsizetype at, bool inAttribute, QString& out);

} // namespace spindrel::text
