/*
 * Carries out one HTTP request of a page fetch on a curl easy handle and turns it into decoded
 * text or a Failure. The constructor sets the handle up, and onData then judges the response at
 * its first bytes and gathers the body. When the transfer is over, redirect gives the next hop if
 * there is one, and finish gives the result otherwise; details relies on the code that finish
 * records. What stops a transfer early is kept in rejection_ or deferred_, since curl itself only
 * reports a write error. Memory is charged to an optional budget before the body grows.
 */
#include "fetch/Transfer.h"

#include "failure/FetchFailures.h"
#include "fetch/BodyDecoding.h"
#include "fetch/UserAgent.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string_view>

namespace spindrel::fetch {
namespace {

// The most of a redirect's body read (and passed over) before its connection is given up.
constexpr std::size_t MaxRedirectBodyBytes = 64 * 1024;

// Converted once, at the first call; the reference stays valid for the rest of the program.
const std::string& programAgent() {
    static const std::string agent = ProgramUserAgent().toStdString();
    return agent;
}

// Changes ASCII letters only, whatever the locale, and is defined for negative char values, which
// std::tolower is not.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The media type of a Content-Type value, lower-cased, without parameters.
std::string mediaType(std::string_view contentType) {
    // Without a ";" find gives npos and substr takes the whole value. " Text/HTML; charset=utf-8"
    // becomes " Text/HTML" here and "text/html" after trimming and lowering.
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    std::string lowered(type);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lowerAscii);
    return lowered;
}

// A missing or blank type counts as text, so a server that names none is not refused;
// "application/json" is.
bool isTextual(std::string_view contentType) {
    const std::string type = mediaType(contentType);
    return type.empty() || type.starts_with("text/") || type == "application/xhtml+xml";
}

// An option that curl does not accept throws, so a Transfer never exists with only part of its
// settings.
void setOption(CURL* easy, CURLoption option, auto value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        RefuseSetting(static_cast<int>(option));
}

} // namespace

// Does not return: the number in the message is curl's own option number.
void RefuseSetting(int option) {
    throw Failure(TransferFailedCode,
                  QStringLiteral("The transfer control refused a setting (%1).").arg(option));
}

void InitialiseTransfers() {
    static std::once_flag once;
    // When the initialisation throws, call_once leaves the flag unset, so the next caller tries
    // again rather than going on without the library.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Failure(TransferFailedCode,
                          QStringLiteral("The transfer library could not start."));
    });
}

// Takes over the handle and ties it to this object: curl is given the addresses of the object and
// of its error buffer, so a Transfer must stay where it was built while the handle is in use.
// budget may be null, and then nothing is charged.
Transfer::Transfer(EasyHandle handle, FetchRequest request, Hop hop, AheadBudget* budget)
    : easy_(std::move(handle)), request_(std::move(request)), hop_(std::move(hop)),
      budget_(budget) {
    CURL* h = easy_.get();
    // Reset clears every option of the handle's previous transfer; connections and name
    // lookups are kept by the transfer group the handle joins.
    curl_easy_reset(h);
    setOption(h, CURLOPT_URL, hop_.target.c_str());
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the fetch thread, one request at a time.
    setOption(h, CURLOPT_FOLLOWLOCATION, 0L);
    // What is left of the whole fetch's time limit, redirects included.
    long limitMs = request_.timeoutMs;
    if (limitMs > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - hop_.firstStart)
                               .count();
        // Of 30000 ms with 12400 spent since the first hop began, 17600 are left. Once the limit
        // is used up the result is 1 and not 0, because curl takes 0 as no limit at all.
        limitMs = std::max<long>(1, limitMs - long(spent));
    }
    setOption(h, CURLOPT_TIMEOUT_MS, limitMs);
    // The connect phase is part of the whole transfer and may never take longer than it.
    if (limitMs > 0)
        setOption(h, CURLOPT_CONNECTTIMEOUT_MS, limitMs);
    setOption(h, CURLOPT_USERAGENT,
              (request_.userAgent.empty() ? programAgent() : request_.userAgent).c_str());
    // Naming the encodings also makes curl decode them, so onData receives the body uncompressed.
    setOption(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // HTTP/2 where an https server offers it, with the pages of one host sharing a connection.
    setOption(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Makes curl wait for a connection being set up to the same host, to share it if it can,
    // rather than open another at once.
    if (IsHttpsTarget(request_.target))
        setOption(h, CURLOPT_PIPEWAIT, 1L);
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    setOption(h, CURLOPT_ERRORBUFFER, errorText_.data());
    setOption(h, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    setOption(h, CURLOPT_WRITEDATA, static_cast<void*>(this));
    // Lets whoever holds only the easy handle get back to this object through CURLINFO_PRIVATE.
    setOption(h, CURLOPT_PRIVATE, static_cast<void*>(this));
    if (request_.loopbackPort > 0) {
        // Any host, any port: connect to 127.0.0.1 at the test's port instead.
        const std::string rule = "::127.0.0.1:" + std::to_string(request_.loopbackPort);
        connectTo_.reset(curl_slist_append(nullptr, rule.c_str()));
        if (!connectTo_)
            throw std::bad_alloc();
        // curl does not copy the list, so connectTo_ must own it for as long as the transfer may
        // run.
        setOption(h, CURLOPT_CONNECT_TO, connectTo_.get());
    }
}

Transfer::~Transfer() {
    releaseCharge();
}

// Setting charged_ to zero makes a repeated call harmless, as when finish has released the charge
// and the destructor comes here again.
void Transfer::releaseCharge() {
    if (budget_ != nullptr)
        budget_->release(charged_);
    charged_ = 0;
}

// Raises the charge to what a body of bodyBytes needs and never lowers it. After an announced
// 100000 bytes 200000 are charged, so growing to 60000 costs nothing, while growing to 130000
// charges 60000 more. A refusal marks the transfer as deferred, and the caller must then stop it.
bool Transfer::chargeFor(std::size_t bodyBytes) {
    // The text of a body may take two bytes for every byte received.
    const std::size_t wanted = 2 * bodyBytes;
    if (budget_ == nullptr || wanted <= charged_)
        return true;
    if (!budget_->charge(wanted - charged_)) {
        deferred_ = true;
        return false;
    }
    charged_ = wanted;
    return true;
}

// Frees the transfer from the budget: from here on chargeFor agrees to any size and finish charges
// nothing. The charge has to be released while budget_ is still set.
void Transfer::claim() {
    releaseCharge();
    budget_ = nullptr;
    held_.reset();
}

std::optional<std::string> Transfer::location() const {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    // A 304 says that a stored copy is still good and leads nowhere. A 3xx status without a
    // Location also gives nothing, and checkResponse then refuses it by its status.
    if (status < 300 || status > 399 || status == 304)
        return std::nullopt;
    // The library resolves a relative Location against the URL asked for.
    const char* resolved = nullptr;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &resolved) == CURLE_OK &&
        resolved != nullptr)
        return std::string(resolved);
    // Falls back on the header as the server wrote it, which may not be a full URL; redirect tests
    // it before using it.
    curl_header* header = nullptr;
    if (curl_easy_header(easy_.get(), "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr || header->value == nullptr)
        return std::nullopt;
    return std::string(header->value);
}

// Gives the hop to request next, or nothing when this response is final or its redirect is
// refused. A refusal is left in rejection_ for finish to return, so this has to run before finish.
std::optional<Hop> Transfer::redirect(CURLcode code) {
    // The one error let through is the write error that onData causes by cutting a redirect's long
    // body short: the headers have arrived by then, and the target is known.
    if (rejection_ || (code != CURLE_OK && !(redirecting_ && code == CURLE_WRITE_ERROR)))
        return std::nullopt;
    const std::optional<std::string> next = location();
    if (!next)
        return std::nullopt;
    if (!IsWebTarget(*next)) {
        rejection_ = Failure(UnsupportedSchemeCode,
                             QStringLiteral("%1 leads to %2, which is not an http or https URL.")
                                 .arg(request_.url, QString::fromStdString(*next)));
        return std::nullopt;
    }
    // hop_.redirects counts those already followed, so the last one allowed starts from a count of
    // MaxRedirects - 1.
    if (hop_.redirects >= MaxRedirects) {
        rejection_ =
            Failure(TooManyRedirectsCode, QStringLiteral("%1 redirects more than %2 times.")
                                              .arg(request_.url, QString::number(MaxRedirects)));
        return std::nullopt;
    }
    curl_off_t micros = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_TOTAL_TIME_T, &micros);
    // The time of this hop is added to the earlier ones in whole milliseconds, 1234567
    // microseconds as 1234. firstStart is passed on unchanged, which makes one time limit span the
    // whole chain.
    return Hop{*next, hop_.redirects + 1, hop_.earlierMs + qint64(micros / 1000), hop_.firstStart};
}

// The header is returned as the server sent it, which may be a number of seconds or a date; the
// caller has to parse it. Other statuses and a missing header give an empty string.
std::string Transfer::retryAfter() const {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 429 && status != 503)
        return {};
    curl_header* header = nullptr;
    if (curl_easy_header(easy_.get(), "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr || header->value == nullptr)
        return {};
    return header->value;
}

std::optional<Failure> Transfer::checkResponse() const {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    // The status is judged before the type, so a 404 that carries an image is reported as a 404
    // and not as something other than text.
    if (status < 200 || status > 299)
        return Failure(HttpStatusCode, QStringLiteral("%1 answered with HTTP status %2.")
                                           .arg(request_.url, QString::number(status)));
    const char* contentType = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType != nullptr && !isTextual(contentType))
        return Failure(NotTextCode, QStringLiteral("%1 is not text but %2.")
                                        .arg(request_.url, QString::fromUtf8(contentType)));
    return std::nullopt;
}

// Called by curl for each piece of a body. Returning anything but bytes ends the transfer with
// CURLE_WRITE_ERROR, so each path that returns 0 leaves its reason in redirecting_, rejection_ or
// deferred_ for redirect and finish to read.
size_t Transfer::onData(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const size_t bytes = size * count;
    // Nothing may be thrown through the transfer library: a failure here is recorded and
    // ends the transfer, and finish() hands it on once the library has let go.
    try {
        // The first data tells a redirect's body from the final response's; a response that
        // will be refused anyway is not downloaded.
        if (!transfer.responseChecked_) {
            transfer.responseChecked_ = true;
            // All headers of the response have arrived before its first body bytes, so the status
            // and Location can be relied on here.
            transfer.redirecting_ = transfer.location().has_value();
        }
        if (transfer.redirecting_) {
            // A redirect's body is not wanted; a long one is cut short.
            transfer.passedOver_ += bytes;
            // With 60000 bytes passed over, a further 16384 make 76384, which is above 65536, and
            // the transfer stops. redirect still accepts it.
            return transfer.passedOver_ <= MaxRedirectBodyBytes ? bytes : 0;
        }
        // Kept apart from responseChecked_ because a redirect's body sets only that one; finish
        // reads bodyChecked_ to learn whether checkResponse has already run.
        if (!transfer.bodyChecked_) {
            transfer.bodyChecked_ = true;
            transfer.rejection_ = transfer.checkResponse();
            if (transfer.rejection_)
                return 0;
            // A body of announced length lands in one buffer, never moved as it grows. The
            // length counts compressed bytes, so a compressed body may still grow past it.
            curl_off_t length = -1;
            curl_easy_getinfo(transfer.easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // The length stays negative when the server announced none, and the body then grows
            // and is charged piece by piece.
            if (length > 0) {
                // An announced length above the limit is only capped here; the body is refused
                // once the bytes received really pass the limit.
                const auto announced =
                    std::min<std::size_t>(static_cast<std::size_t>(length), MaxBodyBytes);
                // The charge comes before the reservation, so a refused budget costs no memory.
                if (!transfer.chargeFor(announced))
                    return 0;
                transfer.body_.reserve(announced);
            }
        }
        // Tested before appending, so body_ never holds more than MaxBodyBytes, and a body of
        // exactly that size is accepted.
        if (transfer.body_.size() + bytes > MaxBodyBytes) {
            transfer.rejection_ = Failure(
                BodyTooLargeCode, QStringLiteral("%1 is larger than %2 bytes.")
                                      .arg(transfer.request_.url, QString::number(MaxBodyBytes)));
            return 0;
        }
        if (!transfer.chargeFor(transfer.body_.size() + bytes))
            return 0;
        transfer.body_.append(data, bytes);
        transfer.received_ += qint64(bytes);
        return bytes;
    } catch (const Failure& failure) {
        transfer.rejection_ = failure;
    } catch (const std::bad_alloc&) {
        transfer.rejection_ =
            Failure(OutOfMemoryCode, QStringLiteral("Out of memory while fetching a page."));
    }
    return 0;
}

Failure Transfer::failureOf(CURLcode code) const {
    const QString& url = request_.url;
    // The error buffer holds curl's account of this very transfer; the general text for the code
    // serves when curl wrote nothing there.
    const QString detail = errorText_[0] != '\0' ? QString::fromUtf8(errorText_.data())
                                                 : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Failure(RequestTimedOutCode,
                       QStringLiteral("The request for %1 timed out.").arg(url));
    case CURLE_UNSUPPORTED_PROTOCOL: {
        // The library reports a refused redirect this way, but also a response that is not
        // HTTP at all; the URL it stopped at tells them apart.
        const char* reached = nullptr;
        curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &reached);
        const std::string_view stoppedAt = reached != nullptr ? reached : "";
        if (!IsWebTarget(stoppedAt))
            return Failure(
                UnsupportedSchemeCode,
                QStringLiteral("%1 leads to %2, which is not an http or https URL.")
                    .arg(url, QString::fromUtf8(stoppedAt.data(),
                                                static_cast<qsizetype>(stoppedAt.size()))));
        return Failure(TransferFailedCode,
                       QStringLiteral("%1 could not be fetched: %2").arg(url, detail));
    }
    case CURLE_TOO_MANY_REDIRECTS:
        return Failure(TooManyRedirectsCode, QStringLiteral("%1 redirects more than %2 times.")
                                                 .arg(url, QString::number(MaxRedirects)));
    case CURLE_URL_MALFORMAT:
        return Failure(MalformedUrlCode,
                       QStringLiteral("%1 is not a valid URL: %2").arg(url, detail));
    default:
        return Failure(TransferFailedCode,
                       QStringLiteral("%1 could not be fetched: %2").arg(url, detail));
    }
}

// Reads the figures that curl keeps in the handle, so it must run before the handle is reset for
// another transfer, and after finish, which sets finishedWith_. Figures that curl cannot give keep
// their defaults.
FetchDetails Transfer::details(const FetchResult& result) const {
    FetchDetails details;
    CURL* h = easy_.get();
    const char* reached = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &reached) == CURLE_OK && reached != nullptr)
        details.finalUrl = QString::fromUtf8(reached);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &details.status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType != nullptr)
        details.contentType = QString::fromUtf8(contentType);
    curl_off_t micros = 0;
    if (curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &micros) == CURLE_OK)
        details.milliseconds = qint64(micros / 1000);
    // Adds the time of the hops before this one, so the total covers the whole chain of redirects.
    details.milliseconds += hop_.earlierMs;
    curl_off_t sent = 0;
    curl_off_t firstByte = 0;
    // The wait for the first byte runs from when the request was ready to be sent: 230000 - 80000
    // gives 150000 microseconds. Without a later first byte the field keeps its default.
    if (curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK &&
        curl_easy_getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &firstByte) == CURLE_OK &&
        firstByte > sent)
        details.firstByteMicroseconds = qint64(firstByte - sent);
    details.bytes = received_;
    if (const auto* failure = std::get_if<Failure>(&result)) {
        // failureOf gives name lookup and connection errors the same general code, so curl's own
        // result is needed to tell them apart. A rejection_ takes precedence, because its Failure
        // already says what was wrong.
        switch (finishedWith_) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            details.failure =
                rejection_ ? FailureOfCode(failure->code()) : FetchFailure::NameNotFound;
            break;
        case CURLE_COULDNT_CONNECT:
            details.failure = rejection_ ? FailureOfCode(failure->code()) : FetchFailure::Refused;
            break;
        default:
            details.failure = FailureOfCode(failure->code());
        }
    }
    return details;
}

// Bears the same code as an ordinary failed transfer; only deferred_ and the wording set it apart.
Failure Transfer::deferredFailure() const {
    return Failure(TransferFailedCode,
                   QStringLiteral("%1 is left to fetch at its visit.").arg(request_.url));
}

// Changes nothing in the transfer, unlike finish: a charge still held stays until claim or the
// destructor gives it back.
FetchResult Transfer::brokeDown() const {
    return Failure(TransferFailedCode,
                   QStringLiteral("The transfer of %1 broke down.").arg(request_.url));
}

// Looks at the reasons from the most specific to the least: deferral and rejection both reach curl
// as a mere write error, which failureOf would describe as a general failure. Exceptions become
// the result, so the caller gets a Failure value for them.
FetchResult Transfer::finish(CURLcode code) {
    finishedWith_ = code;
    try {
        if (deferred_) {
            releaseCharge();
            // Swapping with an empty string frees the buffer, whereas clear would keep its
            // capacity while the charge for it is already gone.
            std::string().swap(body_);
            return deferredFailure();
        }
        if (rejection_)
            return *rejection_;
        if (code != CURLE_OK)
            return failureOf(code);
        // A response without a body never reached the write callback.
        if (!bodyChecked_) {
            // Also catches a redirect status that was not followed, since its body leaves
            // bodyChecked_ unset.
            if (std::optional<Failure> refused = checkResponse())
                return *refused;
        }
        const char* contentType = nullptr;
        curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &contentType);
        QString text = DecodeBody(body_, contentType != nullptr ? std::string_view(contentType)
                                                                : std::string_view());
        std::string().swap(body_);
        if (budget_ != nullptr) {
            // The estimate made for the body gives way to the real size of the text. A body of
            // 60000 bytes was charged at least 120000; if it holds 20000 three-byte UTF-8
            // characters, the text needs 40000.
            releaseCharge();
            const std::size_t bytes = std::size_t(text.size()) * sizeof(QChar);
            // The smaller charge can still be refused, as the old one has been given back; the
            // text is then dropped and the transfer counts as deferred.
            if (!budget_->charge(bytes)) {
                deferred_ = true;
                return deferredFailure();
            }
            // charged_ is zero by now, so the text's bytes are accounted for by held_ alone, until
            // claim resets it or the transfer is destroyed.
            held_ = HeldBytes(budget_, bytes);
        }
        return text;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return Failure(OutOfMemoryCode, QStringLiteral("Out of memory while fetching a page."));
    }
}

} // namespace spindrel::fetch
