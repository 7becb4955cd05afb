#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::fetch {

// The failure code of a request that did not complete within RequestTimeout.
inline constexpr std::int32_t RequestTimedOutCode = 35761;

// The other failure codes of a fetch; each comes with a description that names the URL.
// The URL, or a redirect, names a scheme other than http or https (or none).
inline constexpr std::int32_t UnsupportedSchemeCode = 35751;
// The URL cannot be parsed.
inline constexpr std::int32_t MalformedUrlCode = 35752;
// More than MaxRedirects redirects in a row.
inline constexpr std::int32_t TooManyRedirectsCode = 35753;
// The final response has a status outside 200-299.
inline constexpr std::int32_t HttpStatusCode = 35754;
// The final response has a content type that is not text.
inline constexpr std::int32_t NotTextCode = 35755;
// The body passed MaxBodyBytes (counted after decompression).
inline constexpr std::int32_t BodyTooLargeCode = 35756;
// The connection could not be made or broke off (name lookup, refused, reset, TLS, bad data).
inline constexpr std::int32_t TransferFailedCode = 35757;
// fetch was called again while a fetch of the same control was still waiting.
inline constexpr std::int32_t TransferBusyCode = 35758;

inline constexpr long MaxRedirects = 10;
inline constexpr std::size_t MaxBodyBytes = 16 * 1024 * 1024;

// The main window's transfer control: synchronous HTTP(S) GETs, as the page visit asks for
// them, and fetches ahead of the visits: a crawl names the links it will visit next, they are
// fetched in the background over shared connections (at most MaxTransfersPerHost to one host
// and MaxTransfersInFlight in all, FetchPlan.h), and fetch of one of them takes the page
// already fetched or waits for its transfer. Every transfer follows the same rules, with its
// time limit counted from its own start. While fetch waits, the event pump runs every few
// tens of milliseconds.
class Fetcher {
public:
    explicit Fetcher(ui::EventPump& pump);
    ~Fetcher();
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // Seconds the whole transfer may take, connecting included; 0 or less means no limit.
    int RequestTimeout = 60;

    // Fetches url and returns its body as text. Fails with RequestTimedOutCode on a time-out,
    // and with another code on any other failure (a scheme other than http or https, too many
    // redirects, a status outside 200-299, a content type that is not text, a body over 16 MiB).
    // A fetch made ahead for url with the same time limit stands for this one, unless it failed
    // before this call began with a broken or refused connection, or ran out of time while the
    // program was held up (stopped): then url is fetched again, with a time limit from now.
    QString fetch(const QString& url);

    // The links the crawl will visit next, in the order it will visit them, beginning with the
    // one about to be visited; each is fetched with a time limit of requestTimeoutSeconds.
    // Replaces the list given before: fetches of links no longer in it are abandoned. Links
    // that cannot be fetched at all are left to fetch. Never fails.
    void FetchAhead(const std::vector<QString>& upcoming, int requestTimeoutSeconds);
    // Abandons every fetch made ahead at once, and starts no more until the next FetchAhead;
    // the fetch that fetch waits for goes on.
    void AbandonAhead();

    // The pump run while fetch waits; gives back the one run before.
    ui::EventPump& setEventPump(ui::EventPump& pump);

    // Tests shorten the time-out with this; the program never sets it.
    void setTimeoutOverrideForTesting(std::chrono::milliseconds timeout);
    // Tests switch fetching ahead off with this (FetchAhead then does nothing) to compare.
    void setFetchAheadForTesting(bool on);

    // Tests that answer with arbitrary bytes (redirects to any host included) send every
    // connection to this port on 127.0.0.1 with this, whatever host and port a URL names, so
    // that nothing reaches past the machine; the program never sets it.
    void routeToLoopbackForTesting(int port);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace spindrel::fetch
