// The transfer control against a real loopback server, well-behaved and hostile.
#include "fetch/FetchLimits.h"
#include "fetch/Fetcher.h"

#include "failure/Failure.h"
#include "tests/fetch/Compress.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinting.h"
#include "toolkit/EventPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace spindrel::fetch {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::LoopbackServer;
using test::MisbehavingServer;

// Runs Fetcher::fetch over real sockets: LoopbackServer gives ordinary HTTP responses,
// MisbehavingServer gives raw bytes, silence, slow trickles and resets. A test either compares the
// text that fetch returns or passes the URL to failureOf, which turns a thrown Failure into its
// code; hit counts on the server show whether a request was sent at all. The pump handed to fetch
// counts its calls and can run a callback, so tests can observe and act in the middle of a
// transfer. Its counter is atomic because server handlers read it while the fetch is still
// running.
class CountingPump : public ui::EventPump {
public:
    // The count goes up before the callback runs, so the callback sees the number of the current
    // call: 1 on the first. The busy test below depends on this. An empty std::function throws
    // when called, hence the check.
    void pumpEvents() override {
        ++count;
        if (onPump)
            onPump();
    }
    std::atomic<int> count{0};
    // Not guarded by any lock, so set it before the fetch starts, not during one.
    std::function<void()> onPump;
};

// headers must be empty or consist of whole lines that each end in CRLF, because Content-Length is
// appended directly to it. The length counts the body as sent, so for a compressed body it is the
// compressed size. No Content-Type is added, which lets a test leave it out.
std::string rawResponse(const std::string& headers, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class InetTest : public ::testing::Test {
protected:
    // Ten seconds is ample for a loopback exchange, yet still ends a fetch that hangs. Tests about
    // time limits set a shorter one themselves.
    InetTest() { inet.setTimeoutOverrideForTesting(10s); }

    // The code of the failure with which fetching url ends, or nothing when it succeeds.
    std::optional<std::int32_t> failureOf(const QString& url) {
        // Only Failure is caught; any other exception escapes and fails the test. The fetched text
        // is discarded, so use this only where the code matters.
        try {
            inet.fetch(url, pump);
        } catch (const Failure& failure) {
            // Checked here so that every failing fetch made through this helper is also shown to
            // carry a message for the user.
            EXPECT_FALSE(failure.description().isEmpty());
            return failure.code();
        }
        return std::nullopt;
    }

    // Declared before the control, so the control (and its open connections) goes first.
    LoopbackServer server;
    CountingPump pump;
    Fetcher inet;
};

TEST_F(InetTest, PlainPageReturnsItsBody) {
    server.page("/a.html", "<html><body>Hello, crawler</body></html>");
    EXPECT_EQ(inet.fetch(server.qurl("/a.html"), pump),
              QStringLiteral("<html><body>Hello, crawler</body></html>"));
    // One fetch makes exactly one request, with no probe beforehand.
    EXPECT_EQ(server.hits("/a.html"), 1);
}

TEST_F(InetTest, NamesItselfAndAcceptsCompression) {
    std::string userAgent;
    std::string acceptEncoding;
    // The handler writes to the test's locals by reference. They are read only after fetch has
    // returned, when the response is complete.
    server.handle("/who", [&](const httplib::Request& request, httplib::Response& response) {
        userAgent = request.get_header_value("User-Agent");
        acceptEncoding = request.get_header_value("Accept-Encoding");
        response.set_content("ok", "text/plain");
    });
    EXPECT_EQ(inet.fetch(server.qurl("/who"), pump), QStringLiteral("ok"));
    EXPECT_EQ(userAgent, "Spindrel/" SPINDREL_VERSION);
    // Searched for rather than compared, since the header may list other encodings too.
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos);
    EXPECT_NE(acceptEncoding.find("deflate"), std::string::npos);
}

TEST_F(InetTest, SchemeLetterCaseDoesNotMatter) {
    server.page("/a.html", "upper");
    // Replaces the first four characters, "http", and leaves the rest of the URL alone.
    const QString url = server.qurl("/a.html").replace(0, 4, QStringLiteral("HTTP"));
    EXPECT_EQ(inet.fetch(url, pump), QStringLiteral("upper"));
}

// The pages are registered under their unescaped paths. The space has to travel as %20 and the é
// as its UTF-8 bytes, %C3%A9; sent as the Latin-1 byte %E9 it would name a different path and the
// fetch would fail.
TEST_F(InetTest, SpacesAndNonAsciiLettersInTheUrlAreEscaped) {
    server.page("/a b.html", "space");
    server.page("/caf\xC3\xA9.html", "letter");
    EXPECT_EQ(inet.fetch(server.qurl("/a b.html"), pump), QStringLiteral("space"));
    EXPECT_EQ(inet.fetch(server.qurl("/") + QStringLiteral("café.html"), pump),
              QStringLiteral("letter"));
}

TEST_F(InetTest, OtherSchemesAreRefusedWithoutARequest) {
    server.page("/", "should not be fetched");
    // The live server's own port is used, so that a URL wrongly tried as HTTP would reach "/" and
    // show up in the hit count below.
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    // The scheme must stand at the very start: the last entry is refused for its leading space,
    // which is not trimmed. An address without a scheme is not completed to http either.
    const std::string urls[] = {
        "file:///etc/passwd",
        "ftp://" + hostPort + "/",
        "gopher://" + hostPort + "/",
        "javascript:alert(1)",
        hostPort + "/",
        "//" + hostPort + "/",
        "",
        " http://" + hostPort + "/",
    };
    for (const std::string& url : urls)
        EXPECT_EQ(failureOf(QString::fromStdString(url)), UnsupportedSchemeCode) << url;
    EXPECT_EQ(server.hits("/"), 0);
}

TEST_F(InetTest, HttpsIsAttemptedLikeHttp) {
    ClosedPort closed;
    // A refused connection gives TransferFailedCode, whereas a refused scheme would give
    // UnsupportedSchemeCode. That difference shows that https passes the scheme test; no TLS
    // handshake takes place here.
    const QString port = QString::number(closed.port());
    // Both reach the connect step and fail there, not at the scheme test.
    EXPECT_EQ(failureOf(QStringLiteral("https://127.0.0.1:%1/").arg(port)), TransferFailedCode);
    EXPECT_EQ(failureOf(QStringLiteral("http://127.0.0.1:%1/").arg(port)), TransferFailedCode);
}

// The scheme rule holds for the target of a redirect as well as for the first URL, and it ends
// with the same code.
TEST_F(InetTest, RedirectsToOtherSchemesAreRefused) {
    const std::string targets[] = {"file:///etc/passwd",
                                   "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
                                   "gopher://127.0.0.1/"};
    int i = 0;
    for (const std::string& target : targets) {
        const std::string path = "/away" + std::to_string(i++);
        server.redirect(path, target);
        EXPECT_EQ(failureOf(server.qurl(path)), UnsupportedSchemeCode) << target;
    }
}

// Page /rN redirects to /r(N-1), so the number in the path is the number of redirects needed to
// reach /r0. Odd pages send a relative Location and even ones an absolute URL.
TEST_F(InetTest, FollowsUpToTenRedirects) {
    server.page("/r0", "arrived");
    for (int i = 1; i <= 11; ++i) {
        // Relative and absolute Locations, and redirect bodies, as servers send them.
        const std::string target =
            (i % 2) ? "/r" + std::to_string(i - 1) : server.url("/r" + std::to_string(i - 1));
        // target is captured by value because the handler is called long after this turn of the
        // loop has ended.
        server.handle("/r" + std::to_string(i),
                      [target](const httplib::Request&, httplib::Response& response) {
                          response.status = 301;
                          response.set_header("Location", target);
                          response.set_content("<html>moved</html>", "text/html");
                      });
    }
    // Ten redirects are still followed; /r11 needs one more and fails.
    EXPECT_EQ(inet.fetch(server.qurl("/r10"), pump), QStringLiteral("arrived"));
    EXPECT_EQ(failureOf(server.qurl("/r11")), TooManyRedirectsCode);
}

TEST_F(InetTest, EndlessRedirectsStopAfterTen) {
    server.redirect("/loop", "/loop");
    EXPECT_EQ(failureOf(server.qurl("/loop")), TooManyRedirectsCode);
    // The first request plus one for each redirect followed, 11 in all. The last answer is again a
    // redirect, and it is not followed.
    EXPECT_EQ(server.hits("/loop"), 1 + MaxRedirects);
}

TEST_F(InetTest, StatusOutsideSuccessFails) {
    // A 301 without a Location leaves nowhere to go, so it is reported as a bad status and not as
    // a redirect problem.
    const int statuses[] = {404, 500, 403, 503, 301 /* without a Location */};
    for (const int status : statuses) {
        const std::string path = "/status" + std::to_string(status);
        server.respond(path, status, "text/html", "<html>error page</html>");
        EXPECT_EQ(failureOf(server.qurl(path)), HttpStatusCode) << status;
    }
    // An error without any body is refused as well.
    server.respond("/empty404", 404, "", "");
    EXPECT_EQ(failureOf(server.qurl("/empty404")), HttpStatusCode);
    // Success is not limited to 200: another status in the 2xx range also gives its body.
    server.respond("/203", 203, "text/html", "fine");
    EXPECT_EQ(inet.fetch(server.qurl("/203"), pump), QStringLiteral("fine"));
}

// A URL holding "%1" (an escape such as %1F) is named as it stands, with the number beside it.
TEST_F(InetTest, AFailureNamesAURLHoldingPercentSignsAsItStands) {
    const QString url = server.qurl("/a%1Fb");
    try {
        inet.fetch(url, pump);
        // Without this line a fetch that returned normally would let the test pass with nothing
        // checked.
        ADD_FAILURE() << "fetched";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), HttpStatusCode);
        // QString::arg replaces the lowest numbered marker it finds. If the URL were filled in
        // first and the status by a second call, the "%1" inside the URL would be taken as the
        // marker and the path would read "/a404Fb".
        EXPECT_EQ(failure.description(), url + QStringLiteral(" answered with HTTP status 404."));
    }
}

TEST_F(InetTest, OnlyTextContentIsAccepted) {
    struct Case {
        std::string contentType;
        std::string body;
        bool text;
    };
    // The type alone decides: an image is refused even when its body is empty, and JSON is refused
    // although it is readable. Letter case and parameters such as charset make no difference to
    // the test.
    const Case cases[] = {
        {"image/png", "\x89PNG\r\n", false},
        {"application/octet-stream", "binary", false},
        {"application/json", "{}", false},
        {"image/png", "", false},
        {"text/plain", "plain", true},
        {"TEXT/HTML; charset=UTF-8", "loud", true},
        {"application/xhtml+xml", "<html/>", true},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = "/type" + std::to_string(i++);
        server.respond(path, 200, c.contentType, c.body);
        if (c.text)
            EXPECT_EQ(inet.fetch(server.qurl(path), pump), QString::fromStdString(c.body))
                << c.contentType;
        else
            EXPECT_EQ(failureOf(server.qurl(path)), NotTextCode) << c.contentType;
    }
}

TEST_F(InetTest, MissingContentTypeCountsAsText) {
    // rawResponse with no headers is used because the response must reach the client without any
    // Content-Type line.
    MisbehavingServer raw(MisbehavingServer::answers(rawResponse("", "<p>untyped</p>")));
    EXPECT_EQ(inet.fetch(raw.qurl("/"), pump), QStringLiteral("<p>untyped</p>"));
}

TEST_F(InetTest, CompressedBodiesAreDecoded) {
    // The long run of one letter makes the page compress well, and the é at the end shows that the
    // charset is judged on the unpacked bytes, not on the compressed ones.
    const std::string page = "<html>" + std::string(5000, 'z') + " caf\xC3\xA9</html>";
    const QString expected = QString::fromUtf8(page);
    struct Case {
        const char* encoding;
        int windowBits;
    };
    // In zlib's convention a windowBits of 15 gives the zlib wrapper, which is what HTTP calls
    // deflate, and adding 16, making 31, gives the gzip wrapper.
    for (const Case c : {Case{"gzip", 31}, Case{"deflate", 15}}) {
        const std::string body = compress(page, c.windowBits);
        // Makes sure the body really was compressed; otherwise the comparison below would prove
        // little.
        ASSERT_LT(body.size(), page.size());
        MisbehavingServer raw(MisbehavingServer::answers(rawResponse(
            "Content-Type: text/html\r\nContent-Encoding: " + std::string(c.encoding) + "\r\n",
            body)));
        EXPECT_EQ(inet.fetch(raw.qurl("/"), pump), expected) << c.encoding;
    }
}

TEST_F(InetTest, CharsetOfTheResponseDecidesTheText) {
    using namespace std::string_literals;
    struct Case {
        std::string contentType;
        std::string body;
        QString expected;
    };
    // A few of the decoding rules, checked through a whole fetch to show that the response's
    // header and raw bytes both reach the decoder. The last body keeps its NUL: it becomes five
    // characters, a, U+FFFD, b, NUL and c, and is not cut at the fourth.
    const Case cases[] = {
        {"text/html; charset=windows-1252", "\x80", QStringLiteral("€")},
        {"text/html", "\xFF\xFEh\0i\0"s, QStringLiteral("hi")},
        {"text/html", "<meta charset=windows-1252>\x80",
         QStringLiteral("<meta charset=windows-1252>€")},
        {"text/html", "caf\xC3\xA9", QStringLiteral("café")},
        {"text/html", "caf\xE9", QStringLiteral("café")},
        {"text/html; charset=utf-8",
         "a\xFF"
         "b\0c"s,
         QStringLiteral("a\uFFFDb") + QChar(0) + 'c'},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = "/charset" + std::to_string(i++);
        server.respond(path, 200, c.contentType, c.body);
        EXPECT_EQ(inet.fetch(server.qurl(path), pump), c.expected) << path;
    }
}

TEST_F(InetTest, BodiesUpTo16MiBAreAccepted) {
    // The limit is inclusive: a body of exactly MaxBodyBytes passes and one byte more fails.
    server.respond("/limit", 200, "text/plain", std::string(MaxBodyBytes, 'a'));
    server.respond("/over", 200, "text/plain", std::string(MaxBodyBytes + 1, 'a'));
    // Each ASCII byte becomes one QChar, so the sizes must agree. Comparing sizes also keeps a
    // failure from printing the whole body.
    EXPECT_EQ(inet.fetch(server.qurl("/limit"), pump).size(), static_cast<qsizetype>(MaxBodyBytes));
    EXPECT_EQ(failureOf(server.qurl("/over")), BodyTooLargeCode);
}

TEST_F(InetTest, BodyLimitCountsDecompressedBytes) {
    // A small compressed body that unpacks past the limit must not slip through.
    const std::string bomb = compress(std::string(MaxBodyBytes + 1, ' '), 31);
    // The packed body stays far below the limit, so neither its Content-Length nor the count of
    // bytes received could trigger the failure; only counting the unpacked bytes can.
    ASSERT_LT(bomb.size(), 100000u);
    MisbehavingServer raw(MisbehavingServer::answers(
        rawResponse("Content-Type: text/html\r\nContent-Encoding: gzip\r\n", bomb)));
    EXPECT_EQ(failureOf(raw.qurl("/")), BodyTooLargeCode);
}

TEST_F(InetTest, ServerThatNeverAnswersTimesOut) {
    MisbehavingServer silent(MisbehavingServer::neverAnswers());
    inet.setTimeoutOverrideForTesting(1500ms);
    EXPECT_EQ(failureOf(silent.qurl("/")), RequestTimedOutCode);
    // One connection means that the fetch is not tried again after it has timed out.
    EXPECT_EQ(silent.connections(), 1);
}

// Doesn't use the InetTest fixture, whose constructor sets a timeout override; here RequestTimeout
// itself has to set the limit.
TEST(InetTimeoutTest, RequestTimeoutIsInSeconds) {
    CountingPump pump;
    Fetcher inet;
    // Read as milliseconds, 2 would be over long before three bytes sent 100 ms apart had arrived.
    inet.RequestTimeout = 2;
    // A page that takes a few hundred milliseconds arrives within seconds...
    MisbehavingServer slow(MisbehavingServer::trickles(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\n", "abc", 100ms));
    EXPECT_EQ(inet.fetch(slow.qurl("/"), pump), QStringLiteral("abc"));
    // ...and a silent server still runs into the limit.
    MisbehavingServer silent(MisbehavingServer::neverAnswers());
    try {
        inet.fetch(silent.qurl("/"), pump);
        ADD_FAILURE() << "a silent server gave a page";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), RequestTimedOutCode);
    }
}

// The pause of 1000 ms between bytes is shorter than the limit of 1500 ms, while the 20 bytes need
// about 20 seconds. A limit on idle time alone would never strike, so this shows that the limit
// covers the whole transfer.
TEST_F(InetTest, ServerSendingAByteASecondTimesOut) {
    MisbehavingServer slow(MisbehavingServer::trickles(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 20\r\n\r\n",
        std::string(20, 'x'), 1000ms));
    inet.setTimeoutOverrideForTesting(1500ms);
    EXPECT_EQ(failureOf(slow.qurl("/")), RequestTimedOutCode);
}

// A connection that breaks must be told apart from one that is slow: the code is
// TransferFailedCode, not RequestTimedOutCode, whether the break comes in the middle of the body
// or before any answer.
TEST_F(InetTest, BrokenConnectionsFailWithoutTimingOut) {
    MisbehavingServer reset(MisbehavingServer::resetsMidBody());
    EXPECT_EQ(failureOf(reset.qurl("/")), TransferFailedCode);
    MisbehavingServer hangsUp(MisbehavingServer::answers(""));
    EXPECT_EQ(failureOf(hangsUp.qurl("/")), TransferFailedCode);
    // Not HTTP at all: a failure of the transfer, not a refused scheme.
    MisbehavingServer garbage(MisbehavingServer::answers("SPLURGE/9 200 OK\r\n\r\nhello"));
    EXPECT_EQ(failureOf(garbage.qurl("/")), TransferFailedCode);
}

TEST_F(InetTest, WindowsAreServedWhileTheFetchWaits) {
    // The server answers only once the control has pumped events several times, so the body
    // arrives only if pumping goes on while the fetch waits.
    constexpr int WantedPumps = 5;
    server.handle("/slow", [&](const httplib::Request&, httplib::Response& response) {
        // Shorter than the fixture's limit of 10 seconds, so if pumping stopped, the test would
        // fail with the text "no pumps" and not with a time-out that hides the cause.
        const auto giveUp = std::chrono::steady_clock::now() + 8s;
        while (pump.count < WantedPumps && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
        response.set_content(pump.count >= WantedPumps ? "patient" : "no pumps", "text/plain");
    });
    EXPECT_EQ(inet.fetch(server.qurl("/slow"), pump), QStringLiteral("patient"));
    EXPECT_GE(pump.count, WantedPumps);
}

TEST_F(InetTest, FetchFromInsideThePumpIsRefused) {
    server.page("/inner", "inner");
    server.handle("/outer", [&](const httplib::Request&, httplib::Response& response) {
        const auto giveUp = std::chrono::steady_clock::now() + 8s;
        // The outer answer is held back until the second pump. By then the callback of the first
        // pump has finished, so the inner fetch was certainly tried while the outer one was under
        // way.
        while (pump.count < 2 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
        response.set_content("outer", "text/plain");
    });
    std::optional<std::int32_t> innerFailure;
    pump.onPump = [&] {
        // Only the first pump tries the inner fetch. Later pumps would repeat it and overwrite the
        // result.
        if (pump.count == 1)
            innerFailure = failureOf(server.qurl("/inner"));
    };
    // The refusal must not disturb the transfer in progress, which still delivers its page.
    EXPECT_EQ(inet.fetch(server.qurl("/outer"), pump), QStringLiteral("outer"));
    EXPECT_EQ(innerFailure, TransferBusyCode);
    // The inner fetch is refused before any request goes out, not cancelled afterwards.
    EXPECT_EQ(server.hits("/inner"), 0);
}

// Runs through the failures one after another on a single control, with good fetches in between
// and at the end, so that state left behind by a failed transfer would spoil a later one.
TEST_F(InetTest, OneControlServesManyFetchesAndRecoversFromFailures) {
    server.page("/a", "first");
    server.page("/b", "second");
    server.respond("/missing", 404, "text/html", "gone");
    server.respond("/big", 200, "text/plain", std::string(MaxBodyBytes + 10, 'b'));
    MisbehavingServer silent(MisbehavingServer::neverAnswers());

    EXPECT_EQ(inet.fetch(server.qurl("/a"), pump), QStringLiteral("first"));
    EXPECT_EQ(failureOf(server.qurl("/missing")), HttpStatusCode);
    EXPECT_EQ(inet.fetch(server.qurl("/b"), pump), QStringLiteral("second"));
    EXPECT_EQ(failureOf(server.qurl("/big")), BodyTooLargeCode);
    // Shortened for the silent server only. The longer limit is put back straight afterwards, so
    // the good fetches that follow are not cut off by it.
    inet.setTimeoutOverrideForTesting(300ms);
    EXPECT_EQ(failureOf(silent.qurl("/")), RequestTimedOutCode);
    inet.setTimeoutOverrideForTesting(10s);
    EXPECT_EQ(failureOf(QStringLiteral("ftp://127.0.0.1/")), UnsupportedSchemeCode);
    EXPECT_EQ(inet.fetch(server.qurl("/a"), pump), QStringLiteral("first"));
    EXPECT_EQ(inet.fetch(server.qurl("/b"), pump), QStringLiteral("second"));
}

// The server sees the client's port, which stays the same as long as the connection is kept open;
// a new connection would normally come from another port.
TEST_F(InetTest, ConsecutiveFetchesReuseTheConnection) {
    std::vector<int> clientPorts;
    server.handle("/port", [&](const httplib::Request& request, httplib::Response& response) {
        clientPorts.push_back(request.remote_port);
        response.set_content("x", "text/plain");
    });
    for (int i = 0; i < 3; ++i)
        inet.fetch(server.qurl("/port"), pump);
    // Must hold before the elements are indexed below; a missing request would otherwise mean
    // reading past the end of the vector.
    ASSERT_EQ(clientPorts.size(), 3u);
    EXPECT_EQ(clientPorts[1], clientPorts[0]);
    EXPECT_EQ(clientPorts[2], clientPorts[0]);
}

} // namespace
} // namespace spindrel::fetch
