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

// The largest page, in bytes of UTF-8, that the html reader parses: its parser takes tens of
// times a page's size in memory.
inline constexpr qsizetype HtmlParseByteLimit = qsizetype(1) << 20;

// The list ListLinks gives, read the way a browser reads a page: the href of every <a> and
// <area> element in document order, whatever the attribute order and quoting, character
// references decoded, behind the first <base href> (itself resolved against baseURL), with
// comments, scripts and template contents passed over. Each entry has its anchor text: the text
// of its element, white space folded to single spaces, at most AnchorTextLimit characters (none
// for <area>). Entries are made, cut, escaped and bounded as ListLinks makes them, and the event
// pump runs once for each link after the first.
//
// The parser's time grows with the page's size times how deep its elements nest. A page above
// HtmlParseByteLimit, or one that nests too deep for its size (HtmlNestingFits), is read by
// ListLinks instead, so a hostile page costs time and memory linear in its size.
LinkList ListHtmlLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump);

// What the parse of a page gives before any link is resolved: the expensive part of
// ListHtmlLinks, a pure function of the page's text, safe to run on any thread.
struct HtmlLinkParse {
    // The page is read by ListLinks instead: too large, or nested too deep for its size.
    bool literal = false;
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

// False when the page (UTF-8) may nest its elements so deep that parsing it would take more than
// a small multiple of its size in time. An estimate from the tags' names, read in one pass that
// stops as soon as the answer is known; it errs towards false.
bool HtmlNestingFits(std::string_view html);

} // namespace spindrel::text
