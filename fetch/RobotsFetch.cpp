#include "fetch/RobotsFetch.h"

#include "fetch/FetchThread.h"
#include "fetch/Transfer.h"
#include "toolkit/EventPump.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>

namespace spindrel::fetch {

namespace {

// How long one wait for the answer lasts before the windows get their turn.
constexpr int PollWaitMs = 25;

struct Body {
    std::string bytes;
};

// Keeps the first RobotsBytesKept and lets the rest go by.
size_t onData(char* data, size_t size, size_t count, void* target) {
    auto& body = *static_cast<Body*>(target);
    const size_t bytes = size * count;
    try {
        const size_t room = RobotsBytesKept - std::min(RobotsBytesKept, body.bytes.size());
        body.bytes.append(data, std::min(room, bytes));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

template <typename Value> bool set(CURL* handle, CURLoption option, Value value) {
    return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

} // namespace

RobotsRules FetchRobots(const std::string& robotsUrl, const std::string& userAgent,
                        const std::string& productToken, long timeoutMs, ui::EventPump& pump) {
    InitialiseTransfers();
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi)
        return RobotsRules::DisallowAll();
    Body body;
    CURL* h = easy.get();
    const bool configured =
        set(h, CURLOPT_URL, robotsUrl.c_str()) && set(h, CURLOPT_PROTOCOLS_STR, "http,https") &&
        set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && set(h, CURLOPT_FOLLOWLOCATION, 1L) &&
        set(h, CURLOPT_MAXREDIRS, MaxRobotsRedirects) && set(h, CURLOPT_TIMEOUT_MS, timeoutMs) &&
        set(h, CURLOPT_USERAGENT, userAgent.c_str()) && set(h, CURLOPT_ACCEPT_ENCODING, "") &&
        set(h, CURLOPT_NOSIGNAL, 1L) && set(h, CURLOPT_WRITEFUNCTION, &onData) &&
        set(h, CURLOPT_WRITEDATA, static_cast<void*>(&body));
    if (!configured || curl_multi_add_handle(multi.get(), h) != CURLM_OK)
        return RobotsRules::DisallowAll();

    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending))
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        if (done)
            break;
        curl_multi_poll(multi.get(), nullptr, 0, PollWaitMs, nullptr);
        pump.pumpEvents();
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi.get(), h);

    if (code == CURLE_TOO_MANY_REDIRECTS)
        return RobotsRules::AllowAll();
    if (code != CURLE_OK)
        return RobotsRules::DisallowAll();
    if (status >= 200 && status <= 299)
        return RobotsRules::Parse(body.bytes, productToken);
    if (status >= 400 && status <= 499)
        return RobotsRules::AllowAll();
    return RobotsRules::DisallowAll();
}

} // namespace spindrel::fetch
