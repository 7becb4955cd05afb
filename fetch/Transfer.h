#pragma once

#include "fetch/FetchRequest.h"
#include "store/Failure.h"

#include <QString>

#include <curl/curl.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace spindrel::fetch {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

// Starts the transfer library once per process.
void InitialiseTransfers();
// Fails with the transfer library's refusal of a setting.
[[noreturn]] void RefuseSetting(int option);

// One GET on an easy handle with every rule a fetch follows: http and https only, redirects
// included, at most MaxRedirects of them; the time limit; a body of at most MaxBodyBytes after
// decompression; a status of 200-299 and a text type; the body decoded to text. Lives at one
// address from start to finish (the library calls back into it).
class Transfer {
public:
    // Configures handle for request; throws a Failure when the library refuses a setting.
    Transfer(EasyHandle handle, FetchRequest request);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* handle() const { return easy_.get(); }
    const FetchRequest& request() const { return request_; }

    // Once the library reports the transfer done with code: the page, or why there is none.
    FetchResult finish(CURLcode code);
    // The same when the library as a whole broke down during the transfer.
    FetchResult brokeDown() const;
    // What the transfer came to besides its page, once finish or brokeDown has told it.
    FetchDetails details(const FetchResult& result) const;
    // The Retry-After of a 429 or 503 answer, once the transfer is done; empty otherwise.
    std::string retryAfter() const;
    // Hands the handle back for another transfer.
    EasyHandle release() { return std::move(easy_); }

private:
    static size_t onData(char* data, size_t size, size_t count, void* self);
    std::optional<store::Failure> checkResponse() const;
    store::Failure failureOf(CURLcode code) const;

    EasyHandle easy_;
    FetchRequest request_;
    StringList connectTo_; // where every connection goes, when a test says so
    std::string body_;
    qint64 received_ = 0;
    CURLcode finishedWith_ = CURLE_OK;
    std::optional<store::Failure> rejection_;
    bool responseChecked_ = false;
    std::array<char, CURL_ERROR_SIZE> errorText_{};
};

} // namespace spindrel::fetch
