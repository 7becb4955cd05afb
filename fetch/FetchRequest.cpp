#include "fetch/FetchRequest.h"

#include "failure/FetchFailures.h"

#include <array>

namespace spindrel::fetch {
namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// Links found on pages often hold spaces or non-ASCII letters that the URL syntax does not
// allow; browsers send them percent-encoded, and so does this program. Everything else,
// including existing escapes, goes out as written.
std::string requestTarget(const QString& url) {
    const QByteArray utf8 = url.toUtf8();
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string out;
    out.reserve(static_cast<std::size_t>(utf8.size()));
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

bool IsHttpsTarget(std::string_view target) {
    return startsWithIgnoringCase(target, "https://");
}

bool IsWebTarget(std::string_view target) {
    return startsWithIgnoringCase(target, "http://") || IsHttpsTarget(target);
}

FetchRequest MakeFetchRequest(const QString& url, long timeoutMs) {
    FetchRequest request{url, requestTarget(url), timeoutMs, 0, {}};
    // Checked here as well as by the transfer library: without a scheme the library would
    // guess one, and the program fetches nothing but the web.
    if (!IsWebTarget(request.target))
        throw Failure(UnsupportedSchemeCode,
                      QStringLiteral("%1 is not an http or https URL.").arg(url));
    return request;
}

} // namespace spindrel::fetch
