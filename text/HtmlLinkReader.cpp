#include "text/HtmlLinkReader.h"

#include "failure/Failure.h"
#include "text/HtmlCharacterReferences.h"
#include "text/LinkListWriter.h"
#include "toolkit/EventPump.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spindrel::text {

namespace {

// Tag names are told apart by this many characters: more than any name the reader looks for.
constexpr std::size_t NameLength = 24;

bool IsHtmlSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsAsciiAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A tag's name in lower case, cut at NameLength characters.
struct TagName {
    std::array<char16_t, NameLength> letters{};
    std::size_t length = 0;

    bool is(std::string_view name) const {
        if (name.size() != length)
            return false;
        for (std::size_t i = 0; i < length; ++i)
            if (letters[i] != char16_t(name[i]))
                return false;
        return true;
    }
    // A hash of the name: two names with one hash only make an end tag close more svg or math
    // elements than it names.
    std::uint64_t hash() const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::size_t i = 0; i < length; ++i)
            h = (h ^ letters[i]) * 1099511628211ull;
        return h;
    }
    bool isAnyOf(std::initializer_list<std::string_view> names) const {
        return std::any_of(names.begin(), names.end(),
                           [this](std::string_view n) { return is(n); });
    }
};

// A start or end tag as read: its name, and the attributes the reader looks at.
struct Tag {
    TagName name;
    std::uint32_t roles = 0;
    bool end = false;
    bool selfClosing = false;
    // The value of the first href, for the elements whose href is read.
    std::optional<QString> href;
    // For <font>: whether it has a color, face or size; for annotation-xml: whether its encoding
    // says html. Either makes the element leave or open html content in svg and math.
    bool marksHtml = false;
};

// What the reader does with an element, by its name.
enum Role : std::uint32_t {
    Link = 1u << 0,           // <a>
    Area = 1u << 1,           // <area>
    Base = 1u << 2,           // <base>
    Template = 1u << 3,       // <template>, whose contents are not shown
    ForeignRoot = 1u << 4,    // <svg>, <math>
    Select = 1u << 5,         // <select>, which takes only its options
    EndsSelect = 1u << 6,     // start tags that end a <select>
    TakenBySelect = 1u << 7,  // start tags a <select> takes
    ScriptText = 1u << 8,     // <script>
    RawText = 1u << 9,        // text up to the end tag, references not read
    RcdataText = 1u << 10,    // text up to the end tag, references read
    PlainText = 1u << 11,     // the rest of the page is text
    Style = 1u << 12,         // raw text that is not a link's text
    LeavesForeign = 1u << 13, // html elements that end svg or math content
    Font = 1u << 14,          // ends it too, with a color, face or size
    AnnotationXml = 1u << 15, // holds html when its encoding says so
    HtmlWithin = 1u << 16,    // svg and math elements that hold html
};

struct NamedRoles {
    std::string_view name;
    std::uint32_t roles;
};

constexpr NamedRoles ElementRoles[] = {
    {"a", Link},
    {"area", Area},
    {"base", Base},
    {"template", Template | TakenBySelect},
    {"svg", ForeignRoot},
    {"math", ForeignRoot},
    {"select", Select | EndsSelect | TakenBySelect},
    {"input", EndsSelect | TakenBySelect},
    {"keygen", EndsSelect | TakenBySelect},
    {"textarea", EndsSelect | TakenBySelect | RcdataText},
    {"option", TakenBySelect},
    {"optgroup", TakenBySelect},
    {"script", ScriptText | TakenBySelect},
    {"style", RawText | Style},
    {"xmp", RawText},
    {"iframe", RawText},
    {"noembed", RawText},
    {"noframes", RawText},
    {"title", RcdataText | HtmlWithin},
    {"plaintext", PlainText},
    {"font", Font},
    {"annotation-xml", AnnotationXml},
    {"foreignobject", HtmlWithin},
    {"desc", HtmlWithin},
    {"mi", HtmlWithin},
    {"mo", HtmlWithin},
    {"mn", HtmlWithin},
    {"ms", HtmlWithin},
    {"mtext", HtmlWithin},
    {"b", LeavesForeign},
    {"big", LeavesForeign},
    {"blockquote", LeavesForeign},
    {"body", LeavesForeign},
    {"br", LeavesForeign},
    {"center", LeavesForeign},
    {"code", LeavesForeign},
    {"dd", LeavesForeign},
    {"div", LeavesForeign},
    {"dl", LeavesForeign},
    {"dt", LeavesForeign},
    {"em", LeavesForeign},
    {"embed", LeavesForeign},
    {"h1", LeavesForeign},
    {"h2", LeavesForeign},
    {"h3", LeavesForeign},
    {"h4", LeavesForeign},
    {"h5", LeavesForeign},
    {"h6", LeavesForeign},
    {"head", LeavesForeign},
    {"hr", LeavesForeign},
    {"i", LeavesForeign},
    {"img", LeavesForeign},
    {"li", LeavesForeign},
    {"listing", LeavesForeign},
    {"menu", LeavesForeign},
    {"meta", LeavesForeign},
    {"nobr", LeavesForeign},
    {"ol", LeavesForeign},
    {"p", LeavesForeign},
    {"pre", LeavesForeign},
    {"ruby", LeavesForeign},
    {"s", LeavesForeign},
    {"small", LeavesForeign},
    {"span", LeavesForeign},
    {"strong", LeavesForeign},
    {"strike", LeavesForeign},
    {"sub", LeavesForeign},
    {"sup", LeavesForeign},
    {"table", LeavesForeign},
    {"tt", LeavesForeign},
    {"u", LeavesForeign},
    {"ul", LeavesForeign},
    {"var", LeavesForeign},
};

// Where the table looks for a name first: cheap, and enough to tell its few names apart.
std::size_t SlotOf(const char16_t* letters, std::size_t length) {
    if (length == 0)
        return 0;
    return length * 31 + std::size_t(letters[0]) * 7 + std::size_t(letters[length - 1]);
}

// The elements with a role, by the hash of their names, in a table probed from the hash on.
class RoleTable {
public:
    RoleTable() {
        for (const NamedRoles& entry : ElementRoles) {
            std::array<char16_t, NameLength> letters{};
            std::copy(entry.name.begin(), entry.name.end(), letters.begin());
            std::size_t slot = SlotOf(letters.data(), entry.name.size()) % Slots;
            while (slots_[slot])
                slot = (slot + 1) % Slots;
            slots_[slot] = &entry;
        }
    }
    std::uint32_t rolesOf(const TagName& name) const {
        for (std::size_t slot = SlotOf(name.letters.data(), name.length) % Slots; slots_[slot];
             slot = (slot + 1) % Slots)
            if (name.is(slots_[slot]->name))
                return slots_[slot]->roles;
        return 0;
    }

private:
    static constexpr std::size_t Slots = 256;
    std::array<const NamedRoles*, Slots> slots_{};
};

std::uint32_t RolesOf(const TagName& name) {
    static const RoleTable table;
    return table.rolesOf(name);
}

// An href as a browser reads it before resolving it: without white space and control characters
// around it, and without tabs and line breaks within it.
QString CleanHref(QString value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && value[end - 1].unicode() <= 0x20)
        --end;
    if (begin > 0 || end < value.size())
        value = value.sliced(begin, end - begin);
    const auto breaksLine = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
    if (std::any_of(value.cbegin(), value.cend(), breaksLine))
        value.removeIf(breaksLine);
    return value;
}

// The anchor text of the link being read: white space folded to single spaces, at most
// AnchorTextLimit characters.
class AnchorTextWriter {
public:
    bool full() const { return text_.size() >= AnchorTextLimit; }
    void add(QStringView piece) {
        // Runs of characters that are not white space are appended whole.
        qsizetype at = 0;
        while (at < piece.size() && !full()) {
            const QChar c = piece[at];
            if (c.isSpace()) {
                space_ = !text_.isEmpty();
                ++at;
                continue;
            }
            if (c.unicode() == 0) {
                ++at; // a page's NUL is no text
                continue;
            }
            qsizetype end = at + 1;
            while (end < piece.size() && !piece[end].isSpace() && piece[end].unicode() != 0)
                ++end;
            if (space_)
                text_ += u' ';
            space_ = false;
            text_ += piece.sliced(at, std::min(end - at, AnchorTextLimit - text_.size()));
            at = end;
        }
    }
    QString finish() {
        if (text_.size() > AnchorTextLimit)
            text_.truncate(AnchorTextLimit);
        if (!text_.isEmpty() && text_.back().isHighSurrogate())
            text_.chop(1);
        return std::move(text_);
    }

private:
    QString text_;
    bool space_ = false;
};

// Reads a page's links in one pass over its text, as the tokenizer of a browser reads it, with
// as much of the tree a browser builds as tells where links and their texts are: template
// contents, svg and math, and the one link whose text is being read.
class LinkScanner {
public:
    LinkScanner(QStringView page, HtmlLinkParse& parse) : page_(page), parse_(parse) {}

    void run() {
        while (at_ < page_.size()) {
            const qsizetype open = page_.indexOf(u'<', at_);
            const qsizetype textEnd = open < 0 ? page_.size() : open;
            addText(at_, textEnd, true);
            if (open < 0)
                break;
            at_ = open;
            const char16_t next = at(open + 1);
            if (next == u'!' || next == u'?' || next == u'/' || IsAsciiAlpha(next)) {
                readMarkup();
            } else {
                // A "<" that begins no markup is text.
                addText(open, open + 1, false);
                ++at_;
            }
        }
        closeAnchor();
    }

private:
    QStringView page_;
    HtmlLinkParse& parse_;
    qsizetype at_ = 0;
    int templateDepth_ = 0;
    // Within a <select>, which takes no other elements than its options.
    bool inSelect_ = false;
    // The link whose anchor text is being read, and its place among the anchors.
    std::optional<AnchorTextWriter> anchor_;
    std::size_t anchorIndex_ = 0;
    // The open svg and math elements, innermost last, by the hashes of their names, and how many
    // of each name are open. Those nested deeper than MaxForeignDepth are only counted, and an
    // end tag closes the innermost of them, whatever it names: no page holds more than a few
    // kilobytes here.
    struct ForeignElement {
        std::uint64_t name;
        bool htmlWithin;
    };
    static constexpr std::size_t MaxForeignDepth = 1024;
    std::vector<ForeignElement> foreign_;
    std::size_t foreignBeyond_ = 0;
    std::unordered_map<std::uint64_t, int> foreignOpen_;

    // How a script's text is read: "<!--" within it may hide its end tag.
    enum class ScriptState { Data, Escaped, DoubleEscaped };

    char16_t at(qsizetype i) const { return i < page_.size() ? page_[i].unicode() : 0; }
    bool inForeignContent() const {
        return foreignBeyond_ > 0 || (!foreign_.empty() && !foreign_.back().htmlWithin);
    }
    bool anyForeign() const { return foreignBeyond_ > 0 || !foreign_.empty(); }

    // Template contents are not the text of a link around them.
    bool collectsText() const { return anchor_ && templateDepth_ == 0 && !anchor_->full(); }

    void addText(qsizetype from, qsizetype to, bool references) {
        if (!collectsText() || from >= to)
            return;
        if (!references) {
            anchor_->add(page_.sliced(from, to - from));
            return;
        }
        QString decoded;
        for (qsizetype i = from; i < to && collectsText();) {
            const qsizetype amp = page_.sliced(0, to).indexOf(u'&', i);
            const qsizetype plainEnd = amp < 0 ? to : amp;
            anchor_->add(page_.sliced(i, plainEnd - i));
            if (amp < 0)
                break;
            decoded.clear();
            i = std::min(ReadCharacterReference(page_.sliced(0, to), amp, false, decoded), to);
            anchor_->add(decoded);
        }
    }

    void closeAnchor() {
        if (anchor_)
            parse_.anchors[anchorIndex_].text = anchor_->finish();
        anchor_.reset();
    }

    void popForeign() {
        --foreignOpen_[foreign_.back().name];
        foreign_.pop_back();
    }

    // Closes the svg and math elements up to the html content around them.
    void leaveForeignContent() {
        foreignBeyond_ = 0;
        while (!foreign_.empty() && !foreign_.back().htmlWithin)
            popForeign();
    }

    // At a "<": a tag, a comment, a doctype or text.
    void readMarkup() {
        const char16_t next = at(at_ + 1);
        if (next == u'!') {
            readDeclaration();
        } else if (next == u'?') {
            at_ = bogusCommentEnd(at_ + 2);
        } else if (next == u'/') {
            const char16_t first = at(at_ + 2);
            if (IsAsciiAlpha(first)) {
                Tag tag;
                tag.end = true;
                if (readTag(at_ + 2, tag))
                    endTag(tag);
            } else if (first == u'>') {
                at_ += 3;
            } else if (at_ + 2 >= page_.size()) {
                addText(at_, page_.size(), false);
                at_ = page_.size();
            } else {
                at_ = bogusCommentEnd(at_ + 2);
            }
        } else if (IsAsciiAlpha(next)) {
            Tag tag;
            if (readTag(at_ + 1, tag))
                startTag(tag);
        } else {
            addText(at_, at_ + 1, false);
            ++at_;
        }
    }

    // Behind the ">" that ends a bogus comment, or the end of the page.
    qsizetype bogusCommentEnd(qsizetype from) const {
        const qsizetype close = page_.indexOf(u'>', from);
        return close < 0 ? page_.size() : close + 1;
    }

    void readDeclaration() {
        const qsizetype body = at_ + 2;
        if (page_.sliced(body).startsWith(u"--")) {
            at_ = commentEnd(body + 2);
        } else if (inForeignContent() && page_.sliced(body).startsWith(u"[CDATA[")) {
            const qsizetype close = page_.indexOf(u"]]>", body + 7);
            const qsizetype textEnd = close < 0 ? page_.size() : close;
            addText(body + 7, textEnd, false);
            at_ = close < 0 ? page_.size() : close + 3;
        } else {
            // A doctype ends at its first ">", quoted or not, as does any other declaration.
            at_ = bogusCommentEnd(body);
        }
    }

    // Behind the end of a comment whose text begins at `from`: "-->", "--!>", or the ">" of an
    // empty "<!-->" or "<!--->".
    qsizetype commentEnd(qsizetype from) const {
        if (at(from) == u'>')
            return from + 1;
        if (at(from) == u'-' && at(from + 1) == u'>')
            return from + 2;
        for (qsizetype dashes = page_.indexOf(u"--", from); dashes >= 0;
             dashes = page_.indexOf(u"--", dashes)) {
            qsizetype after = dashes + 2;
            while (at(after) == u'-')
                ++after;
            if (at(after) == u'>')
                return after + 1;
            if (at(after) == u'!' && at(after + 1) == u'>')
                return after + 2;
            dashes = after;
        }
        return page_.size();
    }

    // Reads a tag whose name begins at `from` up to behind its ">"; false when the page ends
    // within it, which drops it.
    bool readTag(qsizetype from, Tag& tag) {
        if (!readTagTo(from, tag)) {
            at_ = page_.size();
            return false;
        }
        return true;
    }

    bool readTagTo(qsizetype from, Tag& tag) {
        qsizetype i = from;
        for (; i < page_.size(); ++i) {
            const char16_t c = page_[i].unicode();
            if (IsHtmlSpace(c) || c == u'/' || c == u'>')
                break;
            if (tag.name.length < NameLength)
                tag.name.letters[tag.name.length++] = FoldAscii(c);
        }
        tag.roles = RolesOf(tag.name);
        const bool readsHref = !tag.end && (tag.roles & (Link | Area | Base));
        const bool readsFont = !tag.end && (tag.roles & Font);
        const bool readsEncoding = !tag.end && (tag.roles & AnnotationXml);
        TagName attribute;
        while (true) {
            // Before an attribute's name.
            while (i < page_.size() && (IsHtmlSpace(page_[i].unicode()) || page_[i] == u'/')) {
                if (page_[i] == u'/' && at(i + 1) == u'>') {
                    tag.selfClosing = true;
                }
                ++i;
            }
            if (i >= page_.size())
                return false;
            if (page_[i] == u'>') {
                at_ = i + 1;
                return true;
            }
            // The name: its first character may be "=".
            attribute.length = 0;
            qsizetype nameAt = i;
            for (; i < page_.size(); ++i) {
                const char16_t c = page_[i].unicode();
                if (i > nameAt && (IsHtmlSpace(c) || c == u'/' || c == u'>' || c == u'='))
                    break;
                if (i == nameAt && (IsHtmlSpace(c) || c == u'/' || c == u'>'))
                    break;
                if (attribute.length < NameLength)
                    attribute.letters[attribute.length++] = FoldAscii(c);
            }
            // A <font> with a color, face or size ends svg and math content, value or none.
            if (readsFont && attribute.isAnyOf({"color", "face", "size"}))
                tag.marksHtml = true;
            while (i < page_.size() && IsHtmlSpace(page_[i].unicode()))
                ++i;
            if (i >= page_.size())
                return false;
            if (page_[i] != u'=')
                continue; // no value: the next attribute, or the tag's end
            ++i;
            while (i < page_.size() && IsHtmlSpace(page_[i].unicode()))
                ++i;
            if (i >= page_.size())
                return false;
            const bool wanted = (readsHref && !tag.href && attribute.is("href")) ||
                                (readsEncoding && attribute.is("encoding"));
            QString value;
            const char16_t quote = page_[i].unicode();
            if (quote == u'"' || quote == u'\'') {
                const qsizetype close = page_.indexOf(QChar(quote), i + 1);
                if (close < 0)
                    return false;
                if (wanted)
                    value = attributeValue(i + 1, close);
                i = close + 1;
            } else if (quote == u'>') {
                // "href=>": a value of nothing, and the tag's end.
            } else {
                const qsizetype start = i;
                while (i < page_.size() && !IsHtmlSpace(page_[i].unicode()) && page_[i] != u'>')
                    ++i;
                if (i >= page_.size())
                    return false;
                if (wanted)
                    value = attributeValue(start, i);
            }
            if (wanted && attribute.is("href")) {
                tag.href = std::move(value);
            } else if (wanted) {
                const QString encoding = value.toLower();
                tag.marksHtml = encoding == u"text/html" || encoding == u"application/xhtml+xml";
            }
        }
    }

    // An attribute's value between from and to, its character references read.
    QString attributeValue(qsizetype from, qsizetype to) const {
        const QStringView value = page_.sliced(0, to);
        qsizetype amp = value.indexOf(u'&', from);
        if (amp < 0) {
            QString out = value.sliced(from).toString();
            out.replace(QChar(0), QChar(0xFFFD));
            return out;
        }
        QString out;
        out.reserve(to - from);
        for (qsizetype i = from; i < to; amp = value.indexOf(u'&', i)) {
            const qsizetype plainEnd = amp < 0 ? to : amp;
            out += value.sliced(i, plainEnd - i);
            if (amp < 0)
                break;
            i = ReadCharacterReference(value, amp, true, out);
        }
        out.replace(QChar(0), QChar(0xFFFD));
        return out;
    }

    void startTag(const Tag& tag) {
        if (inSelect_ && !(tag.roles & TakenBySelect))
            return;
        if (anyForeign()) {
            const bool leaves =
                (tag.roles & LeavesForeign) || ((tag.roles & Font) && tag.marksHtml);
            if (inForeignContent() && leaves) {
                leaveForeignContent();
            } else if (inForeignContent() || (tag.roles & ForeignRoot)) {
                if (!tag.selfClosing)
                    openForeign(tag);
                return;
            }
        }
        if (tag.roles & ForeignRoot) {
            if (!tag.selfClosing)
                openForeign(tag);
            return;
        }
        if (tag.roles & EndsSelect)
            inSelect_ = (tag.roles & Select) && !inSelect_;
        // Template contents are not shown: neither their links nor their base count.
        const bool shown = templateDepth_ == 0;
        if (tag.roles & Link) {
            // A link within a link closes it.
            if (shown)
                closeAnchor();
            if (tag.href && shown) {
                anchorIndex_ = parse_.anchors.size();
                parse_.anchors.push_back({CleanHref(*tag.href), QString()});
                anchor_.emplace();
            }
        } else if (tag.roles & Area) {
            if (tag.href && shown)
                parse_.anchors.push_back({CleanHref(*tag.href), QString()});
        } else if (tag.roles & Base) {
            if (tag.href && shown && !parse_.baseHref)
                parse_.baseHref = CleanHref(*tag.href);
        } else if (tag.roles & Template) {
            ++templateDepth_;
        }
        if (tag.roles & (ScriptText | RawText | RcdataText | PlainText))
            readTextOf(tag);
    }

    void openForeign(const Tag& tag) {
        if (foreign_.size() >= MaxForeignDepth) {
            ++foreignBeyond_;
            return;
        }
        const bool htmlWithin =
            (tag.roles & HtmlWithin) || ((tag.roles & AnnotationXml) && tag.marksHtml);
        foreign_.push_back({tag.name.hash(), htmlWithin});
        ++foreignOpen_[tag.name.hash()];
    }

    void endTag(const Tag& tag) {
        if (foreignBeyond_ > 0) {
            --foreignBeyond_;
            return;
        }
        if (!foreign_.empty()) {
            const std::uint64_t name = tag.name.hash();
            const auto open = foreignOpen_.find(name);
            if (open != foreignOpen_.end() && open->second > 0) {
                while (!foreign_.empty()) {
                    const bool same = foreign_.back().name == name;
                    popForeign();
                    if (same)
                        break;
                }
                return;
            }
            // An end tag of no open svg or math element closes an html element around them.
            if (inForeignContent())
                leaveForeignContent();
        }
        if (tag.roles & Select)
            inSelect_ = false;
        if ((tag.roles & Link) && templateDepth_ == 0)
            closeAnchor();
        else if ((tag.roles & Template) && templateDepth_ > 0)
            --templateDepth_;
    }

    // The text of an element whose content is not markup, up to its end tag, which is read too.
    void readTextOf(const Tag& tag) {
        if (tag.roles & PlainText) {
            addText(at_, page_.size(), false);
            at_ = page_.size();
            return;
        }
        const qsizetype from = at_;
        const bool script = tag.roles & ScriptText;
        const qsizetype close = script ? scriptEnd(from) : endTagPlace(tag.name, from);
        // Scripts and styles within a link are not its text.
        if (!script && !(tag.roles & Style))
            addText(from, close, tag.roles & RcdataText);
        at_ = close;
        if (close < page_.size()) {
            Tag end;
            end.end = true;
            readTag(close + 2, end);
        }
    }

    // Whether an end tag of name begins at `at`: "</", the name in any letter case, then white
    // space, "/" or ">".
    bool isEndTagOf(const TagName& name, qsizetype place) const {
        if (at(place) != u'<' || at(place + 1) != u'/')
            return false;
        const qsizetype nameAt = place + 2;
        for (std::size_t i = 0; i < name.length; ++i)
            if (FoldAscii(at(nameAt + qsizetype(i))) != name.letters[i])
                return false;
        const char16_t after = at(nameAt + qsizetype(name.length));
        return IsHtmlSpace(after) || after == u'/' || after == u'>';
    }

    // Where the end tag of a raw text or rcdata element lies, or the end of the page.
    qsizetype endTagPlace(const TagName& name, qsizetype from) const {
        for (qsizetype close = page_.indexOf(u"</", from); close >= 0;
             close = page_.indexOf(u"</", close + 1))
            if (isEndTagOf(name, close))
                return close;
        return page_.size();
    }

    // Where a script's text ends: at its "</script", unless a "<!--" before it hides that end
    // tag behind a "<script" of its own, as browsers read scripts.
    qsizetype scriptEnd(qsizetype from) const {
        static const TagName script = [] {
            TagName name;
            for (char c : std::string_view("script"))
                name.letters[name.length++] = char16_t(c);
            return name;
        }();
        ScriptState state = ScriptState::Data;
        for (qsizetype i = page_.indexOf(u'<', from); i >= 0 && i < page_.size();) {
            if (state == ScriptState::Data) {
                if (isEndTagOf(script, i))
                    return i;
                if (page_.sliced(i).startsWith(u"<!--")) {
                    state = ScriptState::Escaped;
                    i += 4;
                    // "<!-->" and "<!--->" close at once.
                    if (at(i) == u'>' || (at(i) == u'-' && at(i + 1) == u'>'))
                        state = ScriptState::Data;
                    i = nextMarker(i, state);
                    continue;
                }
                i = page_.indexOf(u'<', i + 1);
                continue;
            }
            // Escaped or double escaped: "-->" ends either.
            if (page_[i] == u'-') {
                qsizetype after = i;
                while (at(after) == u'-')
                    ++after;
                if (after - i >= 2 && at(after) == u'>') {
                    state = ScriptState::Data;
                    i = page_.indexOf(u'<', after + 1);
                    continue;
                }
                i = nextMarker(after, state);
                continue;
            }
            if (state == ScriptState::Escaped) {
                if (isEndTagOf(script, i))
                    return i;
                if (isStartTagOf(script, i))
                    state = ScriptState::DoubleEscaped;
            } else if (isEndTagOf(script, i)) {
                state = ScriptState::Escaped;
            }
            i = nextMarker(i + 1, state);
        }
        return page_.size();
    }

    // The next "<", or in escaped script text the next "<" or "-".
    qsizetype nextMarker(qsizetype from, ScriptState state) const {
        if (from >= page_.size())
            return -1;
        if (state == ScriptState::Data)
            return page_.indexOf(u'<', from);
        for (qsizetype i = from; i < page_.size(); ++i)
            if (page_[i] == u'<' || page_[i] == u'-')
                return i;
        return -1;
    }

    // Whether "<script" followed by white space, "/" or ">" begins at place.
    bool isStartTagOf(const TagName& name, qsizetype place) const {
        if (at(place) != u'<')
            return false;
        for (std::size_t i = 0; i < name.length; ++i)
            if (FoldAscii(at(place + 1 + qsizetype(i))) != name.letters[i])
                return false;
        const char16_t after = at(place + 1 + qsizetype(name.length));
        return IsHtmlSpace(after) || after == u'/' || after == u'>';
    }
};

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
    LinkScanner(pageText, parse).run();
    return parse;
}

LinkList ListParsedHtmlLinks(const HtmlLinkParse& parse, const QString& pageText,
                             const QString& baseURL, ui::EventPump& pump) {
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
