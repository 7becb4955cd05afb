#pragma once

#include <QString>
#include <QStringView>

namespace spindrel::text {

// The title of a page: the text of its first <title> element (the tag's name in any letter
// case), its character references decoded and every run of white space folded into one blank,
// without blanks at either end. Empty when the page has no title element. The title ends at
// the first "</title", or at the end of the page.
QString PageTitle(QStringView page);

// Decodes the character references of an HTML text: &#N;, &#xH; and the common named ones
// (&amp; &lt; &gt; &quot; &apos; &nbsp; and a few more). A reference that names nothing known,
// or a number that is no character, stays as written (a number beyond Unicode, or a surrogate,
// becomes U+FFFD).
QString DecodeCharacterReferences(QStringView text);

} // namespace spindrel::text
