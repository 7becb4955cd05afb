#pragma once

#include "fetch/FetchLimits.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace spindrel::fetch {

// How gently one run treats each host (scheme, host and port). The default-made value is how
// a search without a crawl policy is fetched.
struct Politeness {
    // The least time between the starts of two requests to one host.
    std::chrono::milliseconds delay{0};
    std::size_t perHost = MaxTransfersPerHost;
    std::string userAgent; // empty: the program's own
    // Whether a 429 or 503 answer with Retry-After slows its host for the rest of the run.
    bool honourRetryAfter = false;
};

// The host a request goes to, as politeness counts hosts: "scheme://host:port" in lower case,
// the port the scheme's own when the URL names none, user info left out. A host name that is not
// plain ASCII (an internationalised name, escapes) is named in its ASCII form, as the transfer
// library connects to it, so that each spelling of one host counts as that host. A text without
// an authority is its own host, in lower case.
std::string HostOfTarget(const std::string& target);
// The host of the request for url (MakeFetchRequest), as HostOfTarget names it; a URL that is
// not fetched is its own host, in lower case.
std::string HostOfUrl(const QString& url);

// The longest a Retry-After may slow a host.
inline constexpr std::chrono::seconds MaxRetryAfter{60};

// The wait a Retry-After header asks for: a number of seconds (digits only, however many), or
// an HTTP date (from now); nothing when it says neither. Capped at MaxRetryAfter.
std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view header);

} // namespace spindrel::fetch
