#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::page {

// The failure code of a request that did not complete within RequestTimeout.
inline constexpr std::int32_t RequestTimedOutCode = 35761;

// The main window's transfer control: synchronous HTTP(S) GETs over one reused handle. While a
// fetch waits, the event pump runs every few tens of milliseconds.
class Inet {
public:
    explicit Inet(ui::EventPump& pump);
    ~Inet();
    Inet(const Inet&) = delete;
    Inet& operator=(const Inet&) = delete;

    // Seconds the whole transfer may take.
    int RequestTimeout = 60;

    // Fetches url and returns its body as text. Fails with RequestTimedOutCode on a time-out,
    // and with another code on any other failure (a scheme other than http or https, too many
    // redirects, a status outside 200-299, a content type that is not text, a body over 16 MiB).
    QString OpenURL(const QString& url);

    // Tests shorten the time-out with this; the program never sets it.
    void setTimeoutOverrideForTesting(std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace spindrel::page
