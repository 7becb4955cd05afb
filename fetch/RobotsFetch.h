#pragma once

#include "fetch/Robots.h"

#include <string>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::fetch {

// The redirects a robots.txt fetch follows.
inline constexpr long MaxRobotsRedirects = 5;

// Fetches the robots.txt at robotsUrl (RobotsUrlOf) with userAgent and reads it for
// productToken. An answer of 2xx gives its rules; 4xx, or more than MaxRobotsRedirects
// redirects, means there is none, so everything is allowed; any other answer (5xx), or none
// at all, disallows everything. The fetch takes at most timeoutMs; pump runs every few tens of
// milliseconds while it waits. Never fails.
RobotsRules FetchRobots(const std::string& robotsUrl, const std::string& userAgent,
                        const std::string& productToken, long timeoutMs, ui::EventPump& pump);

} // namespace spindrel::fetch
