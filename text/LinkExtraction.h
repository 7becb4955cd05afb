#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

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

// The same list, with where each entry ends: the entries are read in place, without splitting
// the list again.
struct LinkList {
    QString joined;              // what GetLinks gives
    std::vector<qsizetype> ends; // entry i is joined from after entry i - 1's "|" to ends[i]
    // The text of entry i's anchor, for a reader that gives it; empty (no entries at all) for
    // one that does not. Lets the walk judge a link by the words that point to it.
    std::vector<QString> anchors;

    std::size_t size() const { return ends.size(); }
    QStringView operator[](std::size_t i) const {
        const qsizetype begin = i == 0 ? 0 : ends[i - 1] + 1;
        return QStringView(joined).sliced(begin, ends[i] - begin);
    }
};
LinkList ListLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump);

// The most characters GetLinks returns for a page of the given length.
qsizetype LinkListLimit(qsizetype pageLength);

} // namespace spindrel::text
