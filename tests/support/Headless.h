#pragma once

#include <cstdlib>
#include <initializer_list>

namespace spindrel::test {

// For programs that drive the windows without a display: the offscreen platform unless another
// one is named, and loopback servers reached directly, whatever proxy the machine names. Call
// it before the application is made.
inline void useOffscreenWithoutProxy() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (const char* proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(proxy);
}

} // namespace spindrel::test
