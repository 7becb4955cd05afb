#include "text/UrlParts.h"

#include <QUrl>

#include <optional>

namespace spindrel::text {

namespace {

template <typename Char> bool isAsciiLetter(Char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename Char> bool isDigit(Char c) {
    return c >= '0' && c <= '9';
}

template <typename Char> bool isSchemeChar(Char c) {
    return isAsciiLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

// The length of the scheme url begins with (the text before its first ":"), or 0.
template <typename Char> std::size_t schemeLength(std::basic_string_view<Char> url) {
    if (url.empty() || !isAsciiLetter(url.front()))
        return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        if (url[i] == ':')
            return i;
        if (!isSchemeChar(url[i]))
            return 0;
    }
    return 0;
}

// The user info, host and port of parts.authority.
template <typename Char> void splitAuthority(BasicUrlParts<Char>& parts) {
    using View = std::basic_string_view<Char>;
    View rest = parts.authority;
    if (const std::size_t at = rest.rfind(Char('@')); at != View::npos) {
        parts.hasUserInfo = true;
        parts.userInfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
    }
    // A port follows the last ":" unless that ":" is inside a bracketed IPv6 address.
    const std::size_t colon = rest.rfind(Char(':'));
    const std::size_t bracket = rest.rfind(Char(']'));
    parts.hasPort = colon != View::npos && (bracket == View::npos || colon > bracket);
    parts.host = parts.hasPort ? rest.substr(0, colon) : rest;
    parts.port = parts.hasPort ? rest.substr(colon + 1) : rest.substr(rest.size());
}

template <typename Char>
BasicUrlParts<Char> split(std::basic_string_view<Char> url, bool mayNameScheme) {
    BasicUrlParts<Char> parts;
    parts.whole = url;
    const std::size_t size = url.size();
    std::size_t i = 0;
    if (mayNameScheme) {
        if (const std::size_t length = schemeLength(url); length > 0) {
            parts.scheme = url.substr(0, length);
            i = length + 1;
        }
    }
    if (size - i >= 2 && url[i] == '/' && url[i + 1] == '/') {
        parts.hasAuthority = true;
        std::size_t end = i + 2;
        while (end < size && url[end] != '/' && url[end] != '?' && url[end] != '#')
            ++end;
        parts.authority = url.substr(i + 2, end - i - 2);
        splitAuthority(parts);
        i = end;
    } else {
        parts.authority = parts.userInfo = parts.host = parts.port = url.substr(i, 0);
    }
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
    return parts;
}

std::u16string_view unitsOf(QStringView text) {
    return std::u16string_view(text.utf16(), std::size_t(text.size()));
}

QStringView viewOf(std::u16string_view units) {
    return QStringView(units.data(), qsizetype(units.size()));
}

// Whether port, the digits after a host's ":", is one QUrl reads as written: empty (no port),
// or a number of decimal digits up to 65535.
bool isPlainPort(std::u16string_view port) {
    if (port.size() > 5)
        return false;
    unsigned value = 0;
    for (const char16_t c : port) {
        if (!isDigit(c))
            return false;
        value = value * 10 + unsigned(c - u'0');
    }
    return value <= 65535;
}

// Whether a dot-separated label is a part of a host name that QUrl keeps as written, but for
// letter case: ASCII letters, digits and inner hyphens, at most 63 of them, and not a form the
// rules of internationalised names read ("xn--...", or any label with "--" there).
bool isPlainLabel(std::u16string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    if (label.size() >= 4 && label[2] == u'-' && label[3] == u'-')
        return false;
    for (const char16_t c : label)
        if (!isAsciiLetter(c) && !isDigit(c) && c != u'-')
            return false;
    return true;
}

// Whether a label is a decimal number from 0 to 255 written without leading zeros.
bool isAddressByte(std::u16string_view label) {
    if (label.empty() || label.size() > 3 || (label.size() > 1 && label.front() == u'0'))
        return false;
    unsigned value = 0;
    for (const char16_t c : label) {
        if (!isDigit(c))
            return false;
        value = value * 10 + unsigned(c - u'0');
    }
    return value <= 255;
}

// Whether host is written as QUrl writes it but for letter case: a host name whose labels are
// plain, one of them beginning with a letter (so that no reading as a number applies), or an
// IPv4 address of four decimal bytes.
bool isPlainHost(std::u16string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    bool named = false;
    std::size_t labels = 0;
    bool address = true;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = host.find(u'.', start);
        if (end == std::u16string_view::npos)
            end = host.size();
        const std::u16string_view label = host.substr(start, end - start);
        if (!isPlainLabel(label))
            return false;
        named = named || isAsciiLetter(label.front());
        address = address && isAddressByte(label);
        ++labels;
        if (end == host.size())
            break;
        start = end + 1;
    }
    return named || (address && labels == 4);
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

QStringView WebHostOf(QStringView url, QString& held) {
    const UrlParts parts = SplitUrl(url);
    if (!parts.scheme.empty() && parts.hasAuthority && !parts.hasUserInfo &&
        isPlainPort(parts.port) && isPlainHost(parts.host)) {
        const QStringView host = viewOf(parts.host);
        bool lower = true;
        for (const QChar c : host)
            lower = lower && !(c >= u'A' && c <= u'Z');
        if (lower)
            return host;
        held = host.toString().toLower();
        return held;
    }
    const QUrl parsed(url.toString());
    held = parsed.isValid() ? parsed.host(QUrl::FullyEncoded).toLower() : QString();
    return held;
}

} // namespace spindrel::text
