#include "page/Inet.h"

#include "page/BodyDecoding.h"
#include "store/Failure.h"
#include "ui/EventPump.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace spindrel::page {
namespace {

// How long one wait for network activity lasts before the windows get their turn.
constexpr int PollWaitMs = 25;

constexpr const char* UserAgent = "Spindrel/" SPINDREL_VERSION;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw store::Failure(TransferFailedCode,
                                 QStringLiteral("The transfer library could not start."));
    });
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// Links found on pages often hold spaces or non-ASCII letters that the URL syntax does not
// allow; browsers send them percent-encoded, and so does this program. Everything else,
// including existing escapes, goes out as written.
std::string requestUrl(const QString& url) {
    const QByteArray utf8 = url.toUtf8();
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string out;
    out.reserve(static_cast<std::size_t>(utf8.size()));
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// The media type of a Content-Type value, lower-cased, without parameters.
std::string mediaType(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    std::string lowered(type);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lowerAscii);
    return lowered;
}

bool isTextual(std::string_view contentType) {
    const std::string type = mediaType(contentType);
    return type.empty() || type.starts_with("text/") || type == "application/xhtml+xml";
}

} // namespace

struct Inet::Impl {
    explicit Impl(ui::EventPump& eventPump) : pump(eventPump) {
        initialiseCurlOnce();
        easy.reset(curl_easy_init());
        multi.reset(curl_multi_init());
        if (!easy || !multi)
            throw store::Failure(TransferFailedCode,
                                 QStringLiteral("The transfer control could not be created."));
    }

    ui::EventPump& pump;
    // Made once and reused, so that connections and name lookups carry over between fetches.
    EasyHandle easy;
    MultiHandle multi;
    std::optional<std::chrono::milliseconds> timeoutOverride;
    StringList connectTo; // tests only: where every connection goes
    bool busy = false;

    // State of the fetch in progress.
    QString url;
    std::string body;
    std::optional<store::Failure> rejection;
    bool responseChecked = false;
    std::array<char, CURL_ERROR_SIZE> errorText{};

    QString fetch(const QString& requested, int requestTimeoutSeconds);

private:
    void configure(const std::string& target, long timeoutMs);
    void runTransfer();
    std::optional<store::Failure> checkResponse();
    [[noreturn]] void failTransfer(CURLcode code);
    static size_t onData(char* data, size_t size, size_t count, void* self);
};

namespace {

void setOption(CURL* easy, CURLoption option, auto value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        throw store::Failure(TransferFailedCode,
                             QStringLiteral("The transfer control refused a setting (%1).")
                                 .arg(static_cast<int>(option)));
}

// Takes an easy handle into a multi handle for one transfer, and out of it again however the
// transfer ends, so that the next fetch can add it anew.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            throw store::Failure(TransferFailedCode,
                                 QStringLiteral("The transfer could not be started."));
    }
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

} // namespace

void Inet::Impl::configure(const std::string& target, long timeoutMs) {
    CURL* h = easy.get();
    // Reset clears every option of the previous fetch but keeps the connection cache.
    curl_easy_reset(h);
    setOption(h, CURLOPT_URL, target.c_str());
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(h, CURLOPT_MAXREDIRS, MaxRedirects);
    setOption(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    // The connect phase is part of the whole transfer and may never take longer than it.
    if (timeoutMs > 0)
        setOption(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    setOption(h, CURLOPT_USERAGENT, UserAgent);
    setOption(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    setOption(h, CURLOPT_ERRORBUFFER, errorText.data());
    setOption(h, CURLOPT_WRITEFUNCTION, &Impl::onData);
    setOption(h, CURLOPT_WRITEDATA, static_cast<void*>(this));
    if (connectTo)
        setOption(h, CURLOPT_CONNECT_TO, connectTo.get());
}

std::optional<store::Failure> Inet::Impl::checkResponse() {
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return store::Failure(
            HttpStatusCode,
            QStringLiteral("%1 answered with HTTP status %2.").arg(url, QString::number(status)));
    const char* contentType = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType != nullptr && !isTextual(contentType))
        return store::Failure(
            NotTextCode,
            QStringLiteral("%1 is not text but %2.").arg(url, QString::fromUtf8(contentType)));
    return std::nullopt;
}

size_t Inet::Impl::onData(char* data, size_t size, size_t count, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    const size_t bytes = size * count;
    // Nothing may be thrown through the transfer library: a failure here is recorded and
    // ends the transfer, and OpenURL throws it once the library has let go.
    try {
        // Redirects are followed without their bodies reaching here, so the first data belongs
        // to the final response: a response that will be refused anyway is not downloaded.
        if (!impl.responseChecked) {
            impl.responseChecked = true;
            impl.rejection = impl.checkResponse();
            if (impl.rejection)
                return 0;
        }
        if (impl.body.size() + bytes > MaxBodyBytes) {
            impl.rejection =
                store::Failure(BodyTooLargeCode, QStringLiteral("%1 is larger than %2 bytes.")
                                                     .arg(impl.url, QString::number(MaxBodyBytes)));
            return 0;
        }
        impl.body.append(data, bytes);
        return bytes;
    } catch (const store::Failure& failure) {
        impl.rejection = failure;
    } catch (const std::bad_alloc&) {
        impl.rejection = store::Failure(store::OutOfMemoryCode,
                                        QStringLiteral("Out of memory while fetching a page."));
    }
    return 0;
}

void Inet::Impl::failTransfer(CURLcode code) {
    const QString detail = errorText[0] != '\0' ? QString::fromUtf8(errorText.data())
                                                : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        throw store::Failure(RequestTimedOutCode,
                             QStringLiteral("The request for %1 timed out.").arg(url));
    case CURLE_UNSUPPORTED_PROTOCOL: {
        // The library reports a refused redirect this way, but also a response that is not
        // HTTP at all; the URL it stopped at tells them apart.
        const char* reached = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &reached);
        const std::string_view stoppedAt = reached != nullptr ? reached : "";
        if (!startsWithIgnoringCase(stoppedAt, "http://") &&
            !startsWithIgnoringCase(stoppedAt, "https://"))
            throw store::Failure(
                UnsupportedSchemeCode,
                QStringLiteral("%1 leads to %2, which is not an http or https URL.")
                    .arg(url, QString::fromUtf8(stoppedAt.data(),
                                                static_cast<qsizetype>(stoppedAt.size()))));
        throw store::Failure(TransferFailedCode,
                             QStringLiteral("%1 could not be fetched: %2").arg(url, detail));
    }
    case CURLE_TOO_MANY_REDIRECTS:
        throw store::Failure(TooManyRedirectsCode,
                             QStringLiteral("%1 redirects more than %2 times.")
                                 .arg(url, QString::number(MaxRedirects)));
    case CURLE_URL_MALFORMAT:
        throw store::Failure(MalformedUrlCode,
                             QStringLiteral("%1 is not a valid URL: %2").arg(url, detail));
    default:
        throw store::Failure(TransferFailedCode,
                             QStringLiteral("%1 could not be fetched: %2").arg(url, detail));
    }
}

void Inet::Impl::runTransfer() {
    Attachment attachment(multi.get(), easy.get());
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            throw store::Failure(TransferFailedCode,
                                 QStringLiteral("The transfer of %1 broke down.").arg(url));
        if (running == 0)
            break;
        if (curl_multi_poll(multi.get(), nullptr, 0, PollWaitMs, nullptr) != CURLM_OK)
            throw store::Failure(TransferFailedCode,
                                 QStringLiteral("The transfer of %1 broke down.").arg(url));
        // The fetch looks synchronous to the crawl, but the windows keep being served.
        pump.pumpEvents();
    }
    CURLcode result = CURLE_OK;
    bool finished = false;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
            result = message->data.result;
            finished = true;
        }
    }
    if (!finished)
        throw store::Failure(TransferFailedCode,
                             QStringLiteral("The transfer of %1 ended without a result.").arg(url));
    if (rejection)
        throw *rejection;
    if (result != CURLE_OK)
        failTransfer(result);
}

QString Inet::Impl::fetch(const QString& requested, int requestTimeoutSeconds) {
    if (busy)
        throw store::Failure(
            TransferBusyCode,
            QStringLiteral("A fetch is already waiting; %1 was not fetched.").arg(requested));
    BusyGuard guard(busy);
    url = requested;
    body.clear();
    rejection.reset();
    responseChecked = false;
    errorText[0] = '\0';

    const std::string target = requestUrl(requested);
    // Checked here as well as by the transfer library: without a scheme the library would
    // guess one, and the program fetches nothing but the web.
    if (!startsWithIgnoringCase(target, "http://") && !startsWithIgnoringCase(target, "https://"))
        throw store::Failure(UnsupportedSchemeCode,
                             QStringLiteral("%1 is not an http or https URL.").arg(requested));

    long timeoutMs = 0;
    if (timeoutOverride)
        timeoutMs = static_cast<long>(
            std::max<std::chrono::milliseconds::rep>(timeoutOverride->count(), 1));
    else if (requestTimeoutSeconds > 0)
        timeoutMs = static_cast<long>(requestTimeoutSeconds) * 1000L;
    configure(target, timeoutMs);
    runTransfer();

    // A response without a body never reached the write callback.
    if (!responseChecked) {
        if (auto refused = checkResponse())
            throw *refused;
    }
    const char* contentType = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &contentType);
    QString text = DecodeBody(body, contentType != nullptr ? std::string_view(contentType)
                                                           : std::string_view());
    body.clear();
    body.shrink_to_fit();
    return text;
}

Inet::Inet(ui::EventPump& pump) : impl_(std::make_unique<Impl>(pump)) {}

Inet::~Inet() = default;

QString Inet::OpenURL(const QString& url) {
    return impl_->fetch(url, RequestTimeout);
}

void Inet::setTimeoutOverrideForTesting(std::chrono::milliseconds timeout) {
    impl_->timeoutOverride = timeout;
}

void Inet::routeToLoopbackForTesting(int port) {
    // Any host, any port: connect to 127.0.0.1 at port instead.
    const std::string rule = "::127.0.0.1:" + std::to_string(port);
    StringList list(curl_slist_append(nullptr, rule.c_str()));
    if (!list)
        throw std::bad_alloc();
    impl_->connectTo = std::move(list);
}

} // namespace spindrel::page
