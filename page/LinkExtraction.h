#pragma once

#include <QString>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::page {

// The base URL of a page: the URL up to and including its last "/", or the whole URL followed
// by "/" when that "/" is not past the scheme. Fails with an overflow Failure when the last "/"
// lies beyond position 32767.
QString MakeBaseURL(const QString& pageURL);

// The links of a page's anchors, separated by "|", in anchor order; a "|" within a link is
// written "%7C", so that it cannot split the link in two. Runs the event pump once for each
// anchor after the first.
QString GetLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump);

} // namespace spindrel::page
