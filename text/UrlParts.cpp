#include "text/UrlParts.h"

#include <QUrl>

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace spindrel::text {

namespace {

// What an ASCII character is to the splitter.
enum Trait : std::uint8_t {
    Letter = 1,       // a to z, A to Z
    Digit = 2,        // 0 to 9
    SchemeSign = 4,   // + - .
    AuthorityEnd = 8, // / ? #
    At = 16,
    Colon = 32,
    Bracket = 64, // ]
};
constexpr std::uint8_t SchemeChar = Letter | Digit | SchemeSign;
constexpr std::uint8_t AuthoritySign = AuthorityEnd | At | Colon | Bracket;

constexpr std::array<std::uint8_t, 128> Traits = [] {
    std::array<std::uint8_t, 128> traits{};
    for (char c = 'a'; c <= 'z'; ++c)
        traits[std::size_t(c)] = traits[std::size_t(c - 'a' + 'A')] = Letter;
    for (char c = '0'; c <= '9'; ++c)
        traits[std::size_t(c)] = Digit;
    traits['+'] = traits['-'] = traits['.'] = SchemeSign;
    traits['/'] = traits['?'] = traits['#'] = AuthorityEnd;
    traits['@'] = At;
    traits[':'] = Colon;
    traits[']'] = Bracket;
    return traits;
}();

template <typename Char> std::uint8_t traitsOf(Char c) {
    const auto unit = std::make_unsigned_t<Char>(c);
    return unit < Traits.size() ? Traits[unit] : 0;
}

// The length of the scheme url begins with (the text before its first ":"), or 0.
template <typename Char> std::size_t schemeLength(std::basic_string_view<Char> url) {
    if (url.empty() || (traitsOf(url.front()) & Letter) == 0)
        return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const auto unit = std::make_unsigned_t<Char>(url[i]);
        if (unsigned(unit) - 'a' < 26u) // the usual, first
            continue;
        if ((traitsOf(unit) & SchemeChar) == 0)
            return unit == ':' ? i : 0;
    }
    return 0;
}

// Reads the scheme and the authority of url into parts, and gives where its path begins. One
// pass over the authority: its user info ends at the last "@", and a port follows the last ":"
// after it unless that ":" is inside a bracketed IPv6 address.
template <typename Char>
std::size_t splitOrigin(std::basic_string_view<Char> url, bool mayNameScheme,
                        BasicUrlParts<Char>& parts) {
    using View = std::basic_string_view<Char>;
    parts.whole = url;
    const std::size_t size = url.size();
    std::size_t i = 0;
    if (mayNameScheme) {
        if (const std::size_t length = schemeLength(url); length > 0) {
            parts.scheme = url.substr(0, length);
            i = length + 1;
        }
    }
    if (size - i < 2 || url[i] != '/' || url[i + 1] != '/') {
        parts.authority = parts.userInfo = parts.host = parts.port = url.substr(i, 0);
        return i;
    }
    parts.hasAuthority = true;
    const Char* const start = url.data() + i + 2;
    const Char* const stop = url.data() + size;
    const Char* hostStart = start;
    const Char* colon = nullptr;
    const Char* end = start;
    for (; end != stop; ++end) {
        const auto unit = std::make_unsigned_t<Char>(*end);
        // Above "]" (letters in lower case, most of all) lies no sign of the authority.
        if (unit > ']')
            continue;
        const std::uint8_t sign = Traits[unit] & AuthoritySign;
        if (sign == 0)
            continue;
        if (sign == AuthorityEnd)
            break;
        if (sign == At)
            hostStart = end + 1;
        colon = sign == Colon ? end : nullptr;
    }
    parts.authority = View(start, std::size_t(end - start));
    parts.hasUserInfo = hostStart != start;
    parts.userInfo = View(start, parts.hasUserInfo ? std::size_t(hostStart - 1 - start) : 0);
    parts.hasPort = colon != nullptr;
    const Char* const hostEnd = parts.hasPort ? colon : end;
    parts.host = View(hostStart, std::size_t(hostEnd - hostStart));
    parts.port = parts.hasPort ? View(colon + 1, std::size_t(end - colon - 1)) : View(end, 0);
    return std::size_t(end - url.data());
}

// Reads the path, query and fragment of url, from where its path begins.
template <typename Char>
void splitPathOn(std::basic_string_view<Char> url, std::size_t i, BasicUrlParts<Char>& parts) {
    const std::size_t size = url.size();
    std::size_t end = i;
    while (end < size && url[end] != '?' && url[end] != '#')
        ++end;
    parts.path = url.substr(i, end - i);
    i = end;
    if (i < size && url[i] == '?') {
        parts.hasQuery = true;
        end = ++i;
        while (end < size && url[end] != '#')
            ++end;
        parts.query = url.substr(i, end - i);
        i = end;
    } else {
        parts.query = url.substr(i, 0);
    }
    parts.hasFragment = i < size;
    parts.fragment = parts.hasFragment ? url.substr(i + 1) : url.substr(i, 0);
}

template <typename Char>
BasicUrlParts<Char> split(std::basic_string_view<Char> url, bool mayNameScheme) {
    BasicUrlParts<Char> parts;
    splitPathOn(url, splitOrigin(url, mayNameScheme, parts), parts);
    return parts;
}

std::u16string_view unitsOf(QStringView text) {
    return std::u16string_view(text.utf16(), std::size_t(text.size()));
}

// Whether port, the digits after a host's ":", is one QUrl reads as written: empty (no port),
// or a number of decimal digits up to 65535.
bool isPlainPort(std::u16string_view port) {
    if (port.size() > 5)
        return false;
    unsigned value = 0;
    for (const char16_t c : port) {
        const unsigned digit = unsigned(c) - u'0';
        if (digit > 9)
            return false;
        value = value * 10 + digit;
    }
    return value <= 65535;
}

// Whether a label of one to three digits is a decimal byte written without leading zeros.
bool isAddressByte(const char16_t* label, std::size_t length) {
    if (length == 1)
        return true;
    if (label[0] == u'0' || length > 3)
        return false;
    return length == 2 || std::u16string_view(label, 3) <= u"255";
}

// What host is, read as QUrl reads it: a name that QUrl keeps as written but for letter case
// (dot-separated labels of ASCII letters, digits and inner hyphens, at most 63 of them, one
// label beginning with a letter so that no reading as a number applies, and no label in a form
// that the rules of internationalised names read, "xn--" or any other "--" there), an IPv4
// address of four decimal bytes written without leading zeros, or neither.
enum class HostForm { Other, Lower, Upper };

HostForm plainHostForm(std::u16string_view host) {
    if (host.empty() || host.size() > 253)
        return HostForm::Other;
    const char16_t* const end = host.data() + host.size();
    const char16_t* label = host.data();
    bool upper = false;
    bool digitsOnly = true; // in the label so far
    bool named = false;
    bool address = true;
    std::size_t labels = 0;
    for (const char16_t* at = label;; ++at) {
        if (at != end) {
            const char16_t c = *at;
            if (char16_t(c - u'a') < 26) {
                digitsOnly = false;
                continue;
            }
            if (char16_t(c - u'0') < 10)
                continue;
            if (c == u'-' || char16_t(c - u'A') < 26) {
                upper = upper || c != u'-';
                digitsOnly = false;
                continue;
            }
            if (c != u'.')
                return HostForm::Other;
        }
        // A label ends at this dot or at the end: what it holds are letters, digits and hyphens.
        const std::size_t length = std::size_t(at - label);
        if (length - 1 >= 63 || label[0] == u'-' || at[-1] == u'-' ||
            (length >= 4 && label[3] == u'-' && label[2] == u'-'))
            return HostForm::Other;
        named = named || label[0] > u'9';
        address = address && digitsOnly && isAddressByte(label, length);
        digitsOnly = true;
        ++labels;
        if (at == end)
            break;
        label = at + 1;
    }
    if (!named && !(address && labels == 4))
        return HostForm::Other;
    return upper ? HostForm::Upper : HostForm::Lower;
}

} // namespace

UrlParts SplitUrl(QStringView url) {
    return split(unitsOf(url), true);
}

TargetParts SplitUrl(std::string_view url) {
    return split(url, true);
}

UrlParts SplitReference(QStringView reference) {
    return split(unitsOf(reference), false);
}

namespace {

// The host of an ordinary URL (see WebHostOf), read from its origin alone; nothing for any other
// URL.
std::optional<QStringView> hostFromText(const UrlParts& parts, QString& held) {
    if (parts.scheme.empty() || !parts.hasAuthority || parts.hasUserInfo ||
        !isPlainPort(parts.port))
        return std::nullopt;
    switch (plainHostForm(parts.host)) {
    case HostForm::Lower:
        return ViewOf(parts.host);
    case HostForm::Upper:
        held = ViewOf(parts.host).toString().toLower();
        return QStringView(held);
    case HostForm::Other:
        break;
    }
    return std::nullopt;
}

QStringView hostFromQUrl(QStringView url, QString& held) {
    const QUrl parsed(url.toString());
    held = parsed.isValid() ? parsed.host(QUrl::FullyEncoded).toLower() : QString();
    return held;
}

} // namespace

QStringView WebHostOf(QStringView url, QString& held) {
    UrlParts parts;
    splitOrigin(unitsOf(url), true, parts);
    if (const std::optional<QStringView> host = hostFromText(parts, held))
        return *host;
    return hostFromQUrl(url, held);
}

QStringView WebHostReader::hostOf(QStringView url) {
    // The origin that served last is tried first: the links of a page run in spells of one host.
    for (std::size_t tried = 0; tried < known_.size(); ++tried) {
        const std::size_t i = (last_ + tried) % known_.size();
        const qsizetype length = known_[i].origin.size();
        if (length == 0 || url.size() < length ||
            (url.size() > length && url[length] != u'/' && url[length] != u'?' &&
             url[length] != u'#') ||
            url.first(length) != known_[i].origin)
            continue;
        last_ = i;
        return known_[i].host;
    }
    UrlParts parts;
    splitOrigin(unitsOf(url), true, parts);
    const std::optional<QStringView> host = hostFromText(parts, held_);
    if (!host)
        return hostFromQUrl(url, held_);
    last_ = next_;
    next_ = (next_ + 1) % known_.size();
    Known& known = known_[last_];
    // Into the strings' own room, which the origins read before have made large enough.
    known.origin.setUnicode(reinterpret_cast<const QChar*>(parts.origin().data()),
                            qsizetype(parts.origin().size()));
    known.host.setUnicode(host->data(), host->size());
    return known.host;
}

} // namespace spindrel::text
