#pragma once

#include "text/LinkExtraction.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::text {

// The most characters of a link's anchor text the html reader keeps.
inline constexpr qsizetype AnchorTextLimit = 256;

// The list ListLinks gives, read the way a browser reads a page: the href of every <a> and
// <area> element in document order, whatever the attribute order and quoting, character
// references decoded, behind the first <base href> (itself resolved against baseURL), with
// comments, scripts and template contents passed over. Each entry has its anchor text: the text
// of its element, white space folded to single spaces, at most AnchorTextLimit characters (none
// for <area>). Entries are made, cut, escaped and bounded as ListLinks makes them, and the event
// pump runs once for each link after the first.
//
// The page is read in one pass, as a browser's tokenizer reads it, so any page costs time
// linear in its size and memory for its links alone. Of the tree a browser builds from it, the
// reader knows template contents, svg and math content, and which link a text belongs to (from
// its <a> to its </a>, or to the next <a>).
LinkList ListHtmlLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump);

// What the parse of a page gives before any link is resolved: the expensive part of
// ListHtmlLinks, a pure function of the page's text, safe to run on any thread.
struct HtmlLinkParse {
    // The href of the first <base href>, as read, when there is one.
    std::optional<QString> baseHref;
    // Every <a> and <area> with an href, in document order: its href as read, and its anchor
    // text (none for <area>).
    struct Anchor {
        QString href;
        QString text;
    };
    std::vector<Anchor> anchors;

    // About the bytes it holds.
    std::size_t bytes() const;
};
HtmlLinkParse ParseHtmlLinks(const QString& pageText);

// The list ListHtmlLinks gives for pageText, from its parse: resolution, the bound and the pumps
// happen here.
LinkList ListParsedHtmlLinks(const HtmlLinkParse& parse, const QString& pageText,
                             const QString& baseURL, ui::EventPump& pump);

} // namespace spindrel::text
