/*
 * Fetches robots.txt files on the calling thread, many at once, through one curl multi handle. A
 * fetch waits in running_ under its key from start until end moves its outcome to answers_, where
 * take or takeAnswersBut picks it up. Nothing moves between calls: poll and wait both go through
 * collect, which lets curl work, ends the transfers curl reports as done and then ends those over
 * their time limit. endedSincePoll_ carries the news of an ending to the next poll, also for
 * answers that start gives at once.
 */
#include "fetch/RobotsFetch.h"

#include "fetch/AsciiText.h"
#include "text/UrlParts.h"
#include "toolkit/EventPump.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <string_view>

namespace spindrel::fetch {

namespace {

// How long one wait for an answer lasts before the windows get their turn.
constexpr int PollWaitMs = 25;
// The library's own limit on connecting, which runs on the wall clock: far beyond any limit of a
// fetch, which its own clock judges.
constexpr long ConnectLimitMs = 24L * 60 * 60 * 1000;

using Clock = std::chrono::steady_clock;

// curl_easy_setopt is variadic and does not convert its argument, so Value must already have the
// type the option expects, such as 1L rather than 1 for a long.
template <typename Value> bool set(CURL* handle, CURLoption option, Value value) {
    return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

// Whether the host of url ends in the label ".invalid", which name resolution answers as not
// found without asking anyone.
bool namesAnInvalidHost(const std::string& url) {
    const text::TargetParts parts = text::SplitUrl(url);
    std::string_view host = parts.host;
    // A fully qualified name may end in a dot, so "a.invalid." is judged as "a.invalid".
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    constexpr std::string_view Label = ".invalid";
    const auto endsInLabel = [&](std::string_view label) {
        return host.size() >= label.size() &&
               std::equal(label.begin(), label.end(), host.end() - std::ptrdiff_t(label.size()),
                          [](char a, char b) { return a == LowerAscii(b); });
    };
    // The label must be whole: "invalid" (7 characters) passes the first test and "a.invalid" (9)
    // the second, while "notinvalid" fails because the character before its last seven is "t" and
    // not a dot.
    return parts.hasAuthority &&
           ((host.size() == Label.size() - 1 && endsInLabel(Label.substr(1))) ||
            (host.size() > Label.size() && endsInLabel(Label)));
}

// collect passes CURLE_FAILED_INIT itself when the multi handle breaks down, so that code must
// stay apart from the default, which blames the connection.
FetchFailure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FetchFailure::NameNotFound;
    case CURLE_COULDNT_CONNECT:
        return FetchFailure::Refused;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
        return FetchFailure::Other;
    default:
        return FetchFailure::ConnectionFailed;
    }
}

RobotsAnswer failed(FetchFailure failure) {
    RobotsAnswer answer;
    answer.failure = failure;
    return answer;
}

} // namespace

// curl holds a raw pointer to this object as the target of onData, so it must keep its address
// while the transfer runs; the map therefore owns it through a unique_ptr.
struct RobotsFetches::Running {
    EasyHandle easy;
    Clock::time_point startedAt = Clock::now();
    Clock::duration limit{};   // none when zero
    Clock::duration counted{}; // of limit, while the fetches were moved on
    std::string url;
    std::string userAgent;
    std::string productToken;
    std::string body;

    // Keeps the first RobotsBytesKept and lets the rest go by.
    static size_t onData(char* data, size_t size, size_t count, void* target) {
        auto& body = static_cast<Running*>(target)->body;
        const size_t bytes = size * count;
        try {
            // With 511000 bytes kept and 16384 arriving, room is 512001 - 511000 = 1001, so 1001
            // bytes are appended. The inner min keeps the unsigned subtraction from wrapping.
            const size_t room = RobotsBytesKept - std::min(RobotsBytesKept, body.size());
            body.append(data, std::min(room, bytes));
        } catch (const std::bad_alloc&) {
            // A count other than the one delivered makes curl end the transfer with a write error,
            // which failureOf turns into ConnectionFailed. The exception itself must not pass
            // through curl's C code.
            return 0;
        }
        // All bytes are reported as taken, even those dropped, or curl would end an oversized file
        // as an error instead of letting its first part be parsed.
        return bytes;
    }
};

RobotsFetches::RobotsFetches() {
    // The global initialisation of curl has to come before any handle is made.
    InitialiseTransfers();
    multi_.reset(curl_multi_init());
}

RobotsFetches::~RobotsFetches() {
    // Detaches the easy handles while the multi handle still exists; multi_ is declared before
    // running_ and so is destroyed after it.
    abandonAllBut({});
}

bool RobotsFetches::holds(const std::string& key) const {
    return running_.count(key) != 0 || answers_.count(key) != 0;
}

void RobotsFetches::start(const std::string& key, const std::string& robotsUrl,
                          const std::string& userAgent, const std::string& productToken,
                          long timeoutMs) {
    // A key has one fetch or answer at a time: a second start changes nothing until the first
    // answer is taken or abandoned.
    if (holds(key))
        return;
    try {
        if (namesAnInvalidHost(robotsUrl)) {
            answers_.emplace(key, failed(FetchFailure::NameNotFound));
            // No transfer will end for this key, so the flag is set here for the next poll to
            // report the answer.
            endedSincePoll_ = true;
            return;
        }
        auto fetch = std::make_unique<Running>();
        fetch->easy.reset(curl_easy_init());
        fetch->url = robotsUrl;
        fetch->userAgent = userAgent;
        fetch->productToken = productToken;
        fetch->limit = std::chrono::milliseconds(timeoutMs);
        CURL* h = fetch->easy.get();
        // The order of the tests matters: a missing multi or easy handle stops the chain before an
        // option is set on it. No total timeout is set, because endThoseOutOfTime keeps that
        // limit. Encoded bodies are decoded by curl before onData sees them, so the size limit
        // counts decoded bytes.
        const bool configured =
            multi_ && h != nullptr && set(h, CURLOPT_URL, fetch->url.c_str()) &&
            set(h, CURLOPT_PROTOCOLS_STR, "http,https") &&
            set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
            set(h, CURLOPT_FOLLOWLOCATION, 1L) && set(h, CURLOPT_MAXREDIRS, MaxRobotsRedirects) &&
            set(h, CURLOPT_CONNECTTIMEOUT_MS, ConnectLimitMs) &&
            set(h, CURLOPT_USERAGENT, fetch->userAgent.c_str()) &&
            set(h, CURLOPT_ACCEPT_ENCODING, "") && set(h, CURLOPT_NOSIGNAL, 1L) &&
            set(h, CURLOPT_WRITEFUNCTION, &Running::onData) &&
            set(h, CURLOPT_WRITEDATA, static_cast<void*>(fetch.get()));
        if (!configured || curl_multi_add_handle(multi_.get(), h) != CURLM_OK) {
            answers_.emplace(key, failed(FetchFailure::Other));
            endedSincePoll_ = true;
            return;
        }
        running_.emplace(key, std::move(fetch));
    } catch (const std::bad_alloc&) {
        // Its visit fetches it again.
    }
}

// Turns a finished, failed or timed out fetch into its answer and invalidates found. Where only
// failure is set, the rules keep their default of disallowing everything: a 404 allows all, while
// a 503 gives HttpStatus and allows nothing.
void RobotsFetches::end(std::map<std::string, std::unique_ptr<Running>>::iterator found,
                        CURLcode code) {
    Running& fetch = *found->second;
    CURL* h = fetch.easy.get();
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The handle must leave the multi handle before the erase below destroys it.
    curl_multi_remove_handle(multi_.get(), h);

    RobotsAnswer answer;
    answer.status = status;
    if (code == CURLE_TOO_MANY_REDIRECTS)
        answer.rules = RobotsRules::AllowAll();
    else if (code != CURLE_OK)
        answer.failure = failureOf(code);
    else if (status >= 200 && status <= 299)
        answer.rules = RobotsRules::Parse(fetch.body, fetch.productToken);
    else if (status >= 400 && status <= 499)
        answer.rules = RobotsRules::AllowAll();
    else
        answer.failure = FetchFailure::HttpStatus;
    // The answer is stored before the erase, since found->first is the key being copied.
    answers_.insert_or_assign(found->first, std::move(answer));
    running_.erase(found);
    endedSincePoll_ = true;
}

void RobotsFetches::endThoseOutOfTime(Clock::time_point now, Clock::time_point movedBefore) {
    for (auto it = running_.begin(); it != running_.end();) {
        // end erases the entry, so the iterator has to step past it first.
        const auto found = it++;
        Running& fetch = *found->second;
        // The stretch begins at the later of the last move and the fetch's own start: with the
        // last move 700 ms ago and a start 200 ms ago, 200 ms count. After a 40 second pause only
        // 1 second counts.
        fetch.counted += std::min<Clock::duration>(now - std::max(movedBefore, fetch.startedAt),
                                                   RobotsLongestCountedWait);
        if (fetch.limit > Clock::duration::zero() && fetch.counted >= fetch.limit)
            end(found, CURLE_OPERATION_TIMEDOUT);
    }
}

// Lets curl do what it can without blocking, then settles results before time limits, so a fetch
// whose answer has just been read is not ended as timed out.
void RobotsFetches::collect() {
    const Clock::time_point now = Clock::now();
    const Clock::time_point movedBefore = std::exchange(lastCollect_, now);
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
        // The library as a whole broke down: every fetch under way ends without an answer.
        while (!running_.empty())
            end(running_.begin(), CURLE_FAILED_INIT);
        return;
    }
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &pending)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // curl's message names only the easy handle, so the key is found by comparing handles.
        const auto found = std::find_if(running_.begin(), running_.end(), [&](const auto& entry) {
            return entry.second->easy.get() == message->easy_handle;
        });
        // The result is copied into end's parameter before end removes the handle, after which
        // message may no longer be read.
        if (found != running_.end())
            end(found, message->data.result);
    }
    // What arrived while the fetches were not moved on has been read: only then is the time
    // they were not moved on counted, and only as much as a short pause.
    endThoseOutOfTime(now, movedBefore);
}

bool RobotsFetches::poll() {
    if (!running_.empty()) {
        try {
            collect();
        } catch (const std::bad_alloc&) {
            // Tried again at the next poll.
        }
    }
    // Read even when nothing runs, because start may have stored an answer without a transfer;
    // reading it also clears it.
    return std::exchange(endedSincePoll_, false);
}

std::optional<RobotsAnswer> RobotsFetches::take(const std::string& key) {
    const auto found = answers_.find(key);
    if (found == answers_.end())
        return std::nullopt;
    RobotsAnswer answer = std::move(found->second);
    answers_.erase(found);
    return answer;
}

std::vector<std::pair<std::string, RobotsAnswer>>
RobotsFetches::takeAnswersBut(const std::string& keep) {
    std::vector<std::pair<std::string, RobotsAnswer>> taken;
    for (auto it = answers_.begin(); it != answers_.end();) {
        if (it->first == keep) {
            ++it;
            continue;
        }
        taken.emplace_back(it->first, std::move(it->second));
        it = answers_.erase(it);
    }
    return taken;
}

// Each round moves all fetches on, not just key's, so others may end and leave their answers
// behind for a later take.
RobotsAnswer RobotsFetches::wait(const std::string& key, ui::EventPump& pump) {
    for (;;) {
        collect();
        if (std::optional<RobotsAnswer> answer = take(key))
            return std::move(*answer);
        // Checked after take, since an ended fetch has already left running_. With neither an
        // answer nor a running fetch the loop could never finish, so an unknown key gets a
        // failure.
        if (running_.count(key) == 0)
            return failed(FetchFailure::Other);
        // Returns early when a connection has something to do, so the full 25 ms pass only while
        // the network is quiet.
        curl_multi_poll(multi_.get(), nullptr, 0, PollWaitMs, nullptr);
        pump.pumpEvents();
    }
}

// Abandoned fetches leave no answer and do not set endedSincePoll_; answers not taken yet are
// dropped as well, except the one under keep.
void RobotsFetches::abandonAllBut(const std::string& keep) {
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->first == keep) {
            ++it;
            continue;
        }
        curl_multi_remove_handle(multi_.get(), it->second->easy.get());
        it = running_.erase(it);
    }
    for (auto it = answers_.begin(); it != answers_.end();)
        it = it->first == keep ? std::next(it) : answers_.erase(it);
}

} // namespace spindrel::fetch
