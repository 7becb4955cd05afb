#pragma once

#include "text/LinkExtraction.h"
#include "text/LinkResolution.h"

#include <QString>
#include <QStringView>

namespace spindrel::text {

// Writes the entries of a page's link list, whichever reader found the links: drops the links
// that are not crawled, resolves the others behind the base URL, cuts them before "#" and "?",
// writes "|" within them as "%7C", and keeps the list within LinkListLimit of the page's length.
class LinkListWriter {
public:
    LinkListWriter(LinkList& list, const QString& baseURL, qsizetype pageLength);
    LinkListWriter(const LinkListWriter&) = delete;
    LinkListWriter& operator=(const LinkListWriter&) = delete;

    // Adds the entry of one link, with its anchor text when the reader gives one. False once
    // the entry would take the list past its bound: the reader stops there, and the entry is
    // not added.
    bool add(QStringView link);
    bool add(QStringView link, QString anchorText);

    // Cuts the list to what was written. Call once, after the last add.
    void finish();

private:
    // Writes the entry and gives where it ends in the list, or -1 for a link that gives none.
    qsizetype put(QStringView link);

    LinkList& links_;
    LinkResolver resolver_;
    qsizetype baseBars_;
    qsizetype limit_;
    qsizetype pageLength_;
    qsizetype written_ = 0;
    bool full_ = false;
};

} // namespace spindrel::text
