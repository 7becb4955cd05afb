/*
 * Reduces a fetch's failure code to its kind, for callers that hold nothing but the code.
 */
#include "failure/FetchFailures.h"

namespace spindrel {

FetchFailure FailureOfCode(std::int32_t code) {
    switch (code) {
    case RequestTimedOutCode:
        return FetchFailure::TimedOut;
    case UnsupportedSchemeCode:
        return FetchFailure::NotWeb;
    case MalformedUrlCode:
        return FetchFailure::MalformedUrl;
    case TooManyRedirectsCode:
        return FetchFailure::TooManyRedirects;
    case HttpStatusCode:
        return FetchFailure::HttpStatus;
    case NotTextCode:
        return FetchFailure::NotText;
    case BodyTooLargeCode:
        return FetchFailure::TooLarge;
    case TransferFailedCode:
        // This one code also covers a failed name lookup and a refusal, so NameNotFound and
        // Refused never come from here.
        return FetchFailure::ConnectionFailed;
    // TransferBusyCode ends here, and so does 0, which gives Other, not None.
    default:
        return FetchFailure::Other;
    }
}

} // namespace spindrel
