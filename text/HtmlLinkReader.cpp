#include "text/HtmlLinkReader.h"

#include "failure/Failure.h"
#include "text/LinkListWriter.h"
#include "toolkit/EventPump.h"

#include <gumbo.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace spindrel::text {

namespace {

// The parser's work per token grows with the depth of the open elements: a page may nest at most
// this many element-bytes (its size times its estimated depth), about half a second of parsing.
constexpr long long NestingBudget = 160'000'000;
// Tag names are told apart by this many letters.
constexpr std::size_t NameLength = 16;

char FoldByte(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Elements that never hold others, or that the next of their kind (or a sibling) closes: they
// add no depth.
bool AddsNoDepth(std::string_view name) {
    static constexpr std::array<std::string_view, 37> names = {
        "area",    "base",     "br",    "col",      "embed", "hr",    "img",    "input",
        "link",    "meta",     "param", "source",   "track", "wbr",   "keygen", "basefont",
        "bgsound", "frame",    "image", "menuitem", "p",     "li",    "dt",     "dd",
        "option",  "optgroup", "tr",    "td",       "th",    "tbody", "thead",  "tfoot",
        "rb",      "rt",       "rp",    "rtc",      "a"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content is text up to their end tag.
bool HoldsRawText(std::string_view name) {
    static constexpr std::array<std::string_view, 8> names = {
        "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first place at or after from where needle begins, ASCII letters folded (needle is lower
// case, and its first character has no case: "</..."), or npos.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    while (from < text.size()) {
        const void* hit = std::memchr(text.data() + from, needle.front(), text.size() - from);
        if (!hit)
            return std::string_view::npos;
        const std::size_t at = std::size_t(static_cast<const char*>(hit) - text.data());
        if (at + needle.size() > text.size())
            return std::string_view::npos;
        bool same = true;
        for (std::size_t i = 1; i < needle.size() && same; ++i)
            same = FoldByte(text[at + i]) == needle[i];
        if (same)
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

// The lower-case name of the tag whose name begins at `at`, and where it ends.
std::string_view ReadName(std::string_view html, std::size_t& at,
                          std::array<char, NameLength>& to) {
    std::size_t length = 0;
    for (; at < html.size(); ++at) {
        const char c = html[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>')
            break;
        if (length < NameLength)
            to[length++] = FoldByte(c);
    }
    return std::string_view(to.data(), length);
}

// Where the tag whose attributes begin at `at` ends: behind its ">", values quoted after "="
// passed over.
std::size_t TagEnd(std::string_view html, std::size_t at) {
    for (; at < html.size(); ++at) {
        const char c = html[at];
        if (c == '>')
            return at + 1;
        if (c == '=') {
            std::size_t value = at + 1;
            while (value < html.size() &&
                   (html[value] == ' ' || html[value] == '\t' || html[value] == '\n' ||
                    html[value] == '\r' || html[value] == '\f'))
                ++value;
            if (value < html.size() && (html[value] == '"' || html[value] == '\'')) {
                const std::size_t close = html.find(html[value], value + 1);
                if (close == std::string_view::npos)
                    return html.size();
                at = close;
            }
        }
    }
    return html.size();
}

// Where the text of a raw-text element whose content begins at `from` ends: at its end tag (its
// name followed by white space, "/" or ">"), or at the end of the page.
std::size_t RawTextEnd(std::string_view html, std::string_view name, std::size_t from) {
    const std::string closing = "</" + std::string(name);
    for (std::size_t close = FindNoCase(html, closing, from); close != std::string_view::npos;
         close = FindNoCase(html, closing, close + 1)) {
        const std::size_t after = close + closing.size();
        if (after >= html.size())
            return html.size();
        const char c = html[after];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>')
            return close;
    }
    return html.size();
}

// The next place of a needle at or after a place that only moves forward: each search goes on
// from where the last one ended, so all of them read the page once.
template <typename Find> class ForwardFind {
public:
    explicit ForwardFind(Find find) : find_(std::move(find)) {}
    std::size_t operator()(std::size_t from) {
        if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
            found_ = find_(from);
            searched_ = true;
        }
        return found_;
    }

private:
    Find find_;
    bool searched_ = false;
    std::size_t found_ = std::string_view::npos;
};

// Parser output, destroyed with the options it was made with.
struct OutputDeleter {
    void operator()(GumboOutput* output) const {
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};
using Output = std::unique_ptr<GumboOutput, OutputDeleter>;

bool IsHtmlElement(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// An href as a browser reads it before resolving it: without white space and control characters
// around it, and without tabs and line breaks within it.
QString HrefOf(const GumboAttribute& href) {
    QString value = QString::fromUtf8(href.value);
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && value[end - 1].unicode() <= 0x20)
        --end;
    value = value.sliced(begin, end - begin);
    value.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
    return value;
}

// The children of a node that the walk goes into: none for a template's contents, which a page
// does not show.
const GumboVector* ChildrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT)
        return &node->v.element.children;
    return nullptr;
}

// Visits the nodes below root (not root itself) in document order until visit gives false;
// visit gives whether to go into a node's children. Iterative, so depth costs no stack.
template <typename Visit> void WalkBelow(const GumboNode* root, Visit&& visit) {
    std::vector<const GumboNode*> pending;
    const auto pushChildren = [&](const GumboNode* node) {
        if (const GumboVector* children = ChildrenOf(node))
            for (unsigned i = children->length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    };
    pushChildren(root);
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        bool goInto = true;
        if (!visit(node, goInto))
            return;
        if (goInto)
            pushChildren(node);
    }
}

// The text of an element, white space folded, at most AnchorTextLimit characters; scripts and
// styles within it are not its text.
QString AnchorText(const GumboNode* element) {
    QString text;
    bool space = false;
    WalkBelow(element, [&](const GumboNode* node, bool& goInto) {
        if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboTag tag = node->v.element.tag;
            goInto = tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE;
            return true;
        }
        if (node->type != GUMBO_NODE_TEXT && node->type != GUMBO_NODE_WHITESPACE &&
            node->type != GUMBO_NODE_CDATA)
            return true;
        for (const QChar c : QString::fromUtf8(node->v.text.text)) {
            if (c.isSpace()) {
                space = !text.isEmpty();
                continue;
            }
            if (space)
                text += u' ';
            space = false;
            text += c;
            if (text.size() >= AnchorTextLimit)
                break;
        }
        return text.size() < AnchorTextLimit;
    });
    if (text.size() > AnchorTextLimit)
        text.truncate(AnchorTextLimit);
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

// The base URL links are resolved behind: the first <base href>, resolved behind the page's own,
// or the page's own when there is none or it gives no http or https URL.
QString DocumentBase(const std::optional<QString>& href, const QString& baseURL) {
    if (!href)
        return baseURL;
    LinkList resolved;
    LinkListWriter writer(resolved, baseURL, 0);
    writer.add(*href);
    writer.finish();
    if (resolved.size() != 1 || !IsAbsoluteHttpLink(resolved.joined))
        return baseURL;
    // A "|" in it came back as "%7C": the base is a URL in its own right.
    try {
        return MakeBaseURL(resolved.joined);
    } catch (const Failure&) {
        return baseURL;
    }
}

} // namespace

bool HtmlNestingFits(std::string_view html) {
    const long long size = std::max<long long>(1, static_cast<long long>(html.size()));
    const long long deepest = NestingBudget / size;
    // Open elements by name; end tags are believed only where the page cannot hide them.
    std::unordered_map<std::string, long long> open;
    long long depth = 0;
    std::size_t endsBelievedFrom = 0;
    std::array<char, NameLength> name{};
    ForwardFind commentEnd([html](std::size_t from) { return html.find("-->", from); });
    ForwardFind tagEnd([html](std::size_t from) { return html.find('>', from); });
    ForwardFind commentStart([html](std::size_t from) { return html.find("<!--", from); });
    // The end of each raw-text element's text, by name: found once for all that end there.
    std::unordered_map<std::string, std::size_t> rawTextEnds;
    const auto rawTextEnd = [&](std::string_view element, std::size_t from) {
        const auto [it, added] = rawTextEnds.try_emplace(std::string(element), 0);
        if (added || it->second < from)
            it->second = RawTextEnd(html, element, from);
        return it->second;
    };
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at)) {
        if (at + 1 >= html.size())
            break;
        const char next = html[at + 1];
        if (next == '!' || next == '?') {
            // A comment, a doctype or a stray construct: end tags within it are not believed.
            const bool comment = html.substr(at, 4) == "<!--";
            const std::size_t end = comment ? commentEnd(at + 4) : tagEnd(at);
            endsBelievedFrom =
                std::max(endsBelievedFrom,
                         end == std::string_view::npos ? html.size() : end + (comment ? 3 : 1));
            at += 2;
            continue;
        }
        if (next == '/') {
            std::size_t nameAt = at + 2;
            if (nameAt >= html.size() || !IsAsciiLetter(html[nameAt])) {
                // No end tag but a stray construct up to the next ">": as a comment.
                const std::size_t end = tagEnd(nameAt);
                endsBelievedFrom = std::max(endsBelievedFrom,
                                            end == std::string_view::npos ? html.size() : end + 1);
                at = nameAt;
                continue;
            }
            const std::string_view read = ReadName(html, nameAt, name);
            if (at >= endsBelievedFrom) {
                const auto it = open.find(std::string(read));
                if (it != open.end() && it->second > 0) {
                    --it->second;
                    --depth;
                }
            }
            at = TagEnd(html, nameAt);
            continue;
        }
        if (!IsAsciiLetter(next)) {
            ++at;
            continue;
        }
        std::size_t nameAt = at + 1;
        const std::string_view read = ReadName(html, nameAt, name);
        if (read == "plaintext")
            break; // the rest of the page is text
        const std::size_t end = TagEnd(html, nameAt);
        // An element of raw text holds no elements, and its end tag lies where ends are not
        // believed: it adds no depth.
        if (!AddsNoDepth(read) && !HoldsRawText(read)) {
            ++open[std::string(read)];
            if (++depth > deepest)
                return false;
        }
        if (HoldsRawText(read)) {
            // Its text is not markup: the scan goes on behind its end tag. A script that holds
            // "<!--" may run past that end tag, so the scan goes on within it, and from there
            // on no end tag is believed.
            const std::size_t close = rawTextEnd(read, end);
            const bool mayRunOn = read == "script" && commentStart(end) < close;
            if (mayRunOn) {
                endsBelievedFrom = html.size();
            } else {
                at = close;
                continue;
            }
        }
        at = end;
    }
    return true;
}

std::size_t HtmlLinkParse::bytes() const {
    std::size_t total = sizeof(*this) + anchors.capacity() * sizeof(Anchor);
    if (baseHref)
        total += std::size_t(baseHref->size()) * sizeof(QChar);
    for (const Anchor& anchor : anchors)
        total += std::size_t(anchor.href.size() + anchor.text.size()) * sizeof(QChar);
    return total;
}

HtmlLinkParse ParseHtmlLinks(const QString& pageText) {
    HtmlLinkParse parse;
    if (pageText.isEmpty())
        return parse;
    const QByteArray html = pageText.toUtf8();
    if (html.size() > HtmlParseByteLimit ||
        !HtmlNestingFits(std::string_view(html.constData(), std::size_t(html.size())))) {
        parse.literal = true;
        return parse;
    }

    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // the parse errors are not wanted: keeping them costs memory
    const Output output(
        gumbo_parse_with_options(&options, html.constData(), std::size_t(html.size())));
    if (!output)
        return parse;

    // One walk in document order finds the links and the first <base href>, which applies to
    // every link of the page, those before it included.
    WalkBelow(output->document, [&](const GumboNode* node, bool&) {
        const bool anchor = IsHtmlElement(node, GUMBO_TAG_A);
        const bool base = !anchor && IsHtmlElement(node, GUMBO_TAG_BASE);
        if (!anchor && !base && !IsHtmlElement(node, GUMBO_TAG_AREA))
            return true;
        const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href");
        if (!href)
            return true;
        if (base) {
            if (!parse.baseHref)
                parse.baseHref = HrefOf(*href);
            return true;
        }
        parse.anchors.push_back({HrefOf(*href), anchor ? AnchorText(node) : QString()});
        return true;
    });
    return parse;
}

LinkList ListParsedHtmlLinks(const HtmlLinkParse& parse, const QString& pageText,
                             const QString& baseURL, ui::EventPump& pump) {
    if (parse.literal)
        return ListLinks(pageText, baseURL, pump);
    LinkList links;
    if (pageText.isEmpty())
        return links;
    LinkListWriter writer(links, DocumentBase(parse.baseHref, baseURL), pageText.size());
    bool first = true;
    for (const HtmlLinkParse::Anchor& anchor : parse.anchors) {
        if (!first)
            pump.pumpEvents();
        first = false;
        if (!writer.add(anchor.href, anchor.text))
            break;
    }
    writer.finish();
    return links;
}

LinkList ListHtmlLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump) {
    return ListParsedHtmlLinks(ParseHtmlLinks(pageText), pageText, baseURL, pump);
}

} // namespace spindrel::text
