#pragma once

#include "store/Failure.h"

#include <QString>

#include <string>
#include <string_view>
#include <variant>

namespace spindrel::fetch {

// One page to fetch.
struct FetchRequest {
    QString url;           // as the crawl names it; descriptions of failures quote it
    std::string target;    // as sent: percent-encoded where the URL syntax wants it
    long timeoutMs = 0;    // for the whole transfer, from its start; 0 means no limit
    int loopbackPort = 0;  // tests only: every connection goes to this port on 127.0.0.1
    std::string userAgent; // empty: the program's own (ProgramUserAgent)
};

// What a fetch came to: the page as text, or the failure the fetch raises.
using FetchResult = std::variant<QString, store::Failure>;

// The request for url with the time limit, or the failure that refuses it before any transfer
// (a URL that is not http or https).
FetchRequest MakeFetchRequest(const QString& url, long timeoutMs);

// Whether a URL as sent begins with "http://" or "https://", letter case ignored.
bool IsWebTarget(std::string_view target);
bool IsHttpsTarget(std::string_view target);

} // namespace spindrel::fetch
