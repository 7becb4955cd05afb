#pragma once

#include "failure/Failure.h"
#include "fetch/AheadBudget.h"
#include "fetch/FetchLimits.h"
#include "fetch/FetchRequest.h"

#include <QString>

#include <curl/curl.h>

#include <array>
#include <chrono>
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

// Where one request of a fetch goes: the URL asked for, or the one a redirect led to, with how
// many redirects led there and how long the requests before it took.
struct Hop {
    std::string target;
    int redirects = 0;
    qint64 earlierMs = 0;
    // When the fetch's first request started: its time limit runs from then.
    std::chrono::steady_clock::time_point firstStart = std::chrono::steady_clock::now();
};

// One request of a GET on an easy handle with every rule a fetch follows: http and https only;
// a redirect is handed back to follow as a request of its own (so that it waits its turn at the
// host it leads to), at most MaxRedirects of them; the time limit; a body of at most
// MaxBodyBytes after decompression; a status of 200-299 and a text type; the body decoded to
// text. Lives at one address from start to finish (the library calls back into it).
class Transfer {
public:
    // Configures handle for request at hop; throws a Failure when the library refuses a
    // setting. With a budget, the body is charged to it as it arrives, and the transfer gives up
    // (deferred) when the body does not fit.
    Transfer(EasyHandle handle, FetchRequest request, Hop hop, AheadBudget* budget);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* handle() const { return easy_.get(); }
    const FetchRequest& request() const { return request_; }

    // Once the library reports the request done with code: the request a redirect leads to,
    // when the answer was one to follow; then finish is not called.
    std::optional<Hop> redirect(CURLcode code);
    // Once the library reports the transfer done with code: the page, or why there is none.
    FetchResult finish(CURLcode code);
    // Whether the transfer gave up because its body did not fit its budget.
    bool deferred() const { return deferred_; }
    // The visit now waits for this transfer: its body is no longer charged to a budget.
    void claim();
    // The budget's share for the page finish gave, when there is a budget.
    HeldBytes takeHeld() { return std::move(held_); }
    // The same when the library as a whole broke down during the transfer.
    FetchResult brokeDown() const;
    // What the transfer came to besides its page, once finish or brokeDown has told it.
    FetchDetails details(const FetchResult& result) const;
    // The Retry-After of a 429 or 503 answer, once the transfer is done; empty otherwise.
    std::string retryAfter() const;
    const Hop& hop() const { return hop_; }
    // Hands the handle back for another transfer.
    EasyHandle release() { return std::move(easy_); }

private:
    static size_t onData(char* data, size_t size, size_t count, void* self);
    std::optional<Failure> checkResponse() const;
    // Where the answer redirects to, when it is a redirect.
    std::optional<std::string> location() const;
    void releaseCharge();
    // Charges the budget for a body of bodyBytes; false (deferred) when it does not fit.
    bool chargeFor(std::size_t bodyBytes);
    Failure deferredFailure() const;
    Failure failureOf(CURLcode code) const;

    EasyHandle easy_;
    FetchRequest request_;
    Hop hop_;
    AheadBudget* budget_;
    std::size_t charged_ = 0; // of budget_, for the body so far
    HeldBytes held_;
    bool deferred_ = false;
    bool redirecting_ = false;   // the answer is a redirect: its body is passed over
    std::size_t passedOver_ = 0; // bytes of a redirect's body
    StringList connectTo_;       // where every connection goes, when a test says so
    std::string body_;
    qint64 received_ = 0;
    CURLcode finishedWith_ = CURLE_OK;
    std::optional<Failure> rejection_;
    bool responseChecked_ = false;
    bool bodyChecked_ = false;
    std::array<char, CURL_ERROR_SIZE> errorText_{};
};

} // namespace spindrel::fetch
