#pragma once

#include "failure/Failure.h"
#include "failure/FetchFailures.h"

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
using FetchResult = std::variant<QString, Failure>;

// What is known of a transfer besides its page: the answer's headers as far as they came, how
// much arrived and how long it took, and why it failed.
struct FetchDetails {
    QString finalUrl; // after redirects; empty when no request was made
    long status = 0;  // of the last response; 0 without one
    QString contentType;
    qint64 bytes = 0;        // of the body, as received after decompression
    qint64 milliseconds = 0; // the whole transfer, redirects included
    // From the last request sent to the first byte of its answer: how long the server took,
    // without the reading of the body.
    qint64 firstByteMicroseconds = 0;
    FetchFailure failure = FetchFailure::None;
};

// The request for url with the time limit, or the failure that refuses it before any transfer
// (a URL that is not http or https).
FetchRequest MakeFetchRequest(const QString& url, long timeoutMs);

// Whether a URL as sent begins with "http://" or "https://", letter case ignored.
bool IsWebTarget(std::string_view target);
bool IsHttpsTarget(std::string_view target);

} // namespace spindrel::fetch
