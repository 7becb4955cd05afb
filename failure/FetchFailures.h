#pragma once

#include <cstdint>

namespace spindrel {

// The failure codes of a fetch; each comes with a description that names the URL.
// The request did not complete within its time limit.
inline constexpr std::int32_t RequestTimedOutCode = 35761;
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
// The body passed the largest body taken (counted after decompression).
inline constexpr std::int32_t BodyTooLargeCode = 35756;
// The connection could not be made or broke off (name lookup, refused, reset, TLS, bad data).
inline constexpr std::int32_t TransferFailedCode = 35757;
// fetch was called again while a fetch of the same control was still waiting.
inline constexpr std::int32_t TransferBusyCode = 35758;

// Why a fetch failed, finer than its code: a connection that could not be made is told apart
// by whether the name was not found or the connection was refused.
enum class FetchFailure {
    None,
    TimedOut,
    NameNotFound,
    Refused,
    ConnectionFailed, // reset, broken off, TLS, a response that is not HTTP
    HttpStatus,
    NotText,
    TooLarge,
    TooManyRedirects,
    NotWeb, // a scheme other than http or https
    MalformedUrl,
    Other, // busy, out of memory, the transfer library refused
};

// The kind of a failure known only by its code.
FetchFailure FailureOfCode(std::int32_t code);

} // namespace spindrel
