#pragma once

#include <QString>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::text {

// The base URL of a page: the URL up to and including its last "/", or the whole URL followed
// by "/" when that "/" is not past the scheme. Fails with an overflow Failure when the last "/"
// lies beyond position 32767.
QString MakeBaseURL(const QString& pageURL);

// The links of a page's anchors, separated by "|", in anchor order; a "|" within a link is
// written "%7C", so that it cannot split the link in two. Runs the event pump once for each
// anchor after the first.
//
// The list is bounded so that a hostile page costs memory linear in its size: every entry is
// a base URL (up to 32 Ki characters) and a link, so a page of many short anchors read from a
// long URL would make a list thousands of times its own size. The scan ends before the first
// entry that would make the list longer than LinkListLimit(pageText.size()).
QString GetLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump);

// The most characters GetLinks returns for a page of the given length.
qsizetype LinkListLimit(qsizetype pageLength);

} // namespace spindrel::text
