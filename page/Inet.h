#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::page {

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
// OpenURL was called again while a fetch of the same control was still waiting.
inline constexpr std::int32_t TransferBusyCode = 35758;

inline constexpr long MaxRedirects = 10;
inline constexpr std::size_t MaxBodyBytes = 16 * 1024 * 1024;

// The main window's transfer control: synchronous HTTP(S) GETs over one reused handle. While a
// fetch waits, the event pump runs every few tens of milliseconds.
class Inet {
public:
    explicit Inet(ui::EventPump& pump);
    ~Inet();
    Inet(const Inet&) = delete;
    Inet& operator=(const Inet&) = delete;

    // Seconds the whole transfer may take, connecting included; 0 or less means no limit.
    int RequestTimeout = 60;

    // Fetches url and returns its body as text. Fails with RequestTimedOutCode on a time-out,
    // and with another code on any other failure (a scheme other than http or https, too many
    // redirects, a status outside 200-299, a content type that is not text, a body over 16 MiB).
    QString OpenURL(const QString& url);

    // Tests shorten the time-out with this; the program never sets it.
    void setTimeoutOverrideForTesting(std::chrono::milliseconds timeout);

    // Tests that answer with arbitrary bytes (redirects to any host included) send every
    // connection to this port on 127.0.0.1 with this, whatever host and port a URL names, so
    // that nothing reaches past the machine; the program never sets it.
    void routeToLoopbackForTesting(int port);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace spindrel::page
