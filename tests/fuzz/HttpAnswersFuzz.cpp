// HTTP answers: arbitrary bytes sent by a loopback server to Fetcher::fetch. The input is a mode
// byte, then up to four answers separated by U+001F; the n-th connection the fetch makes gets
// the n-th answer (the last one again after that), so a redirect can lead to a further answer.
// After sending, the server closes the connection, or with mode 'S' keeps it open until the
// fetch ends. Every connection, whatever host a redirect names, goes to 127.0.0.1.
//
// Checked: the fetch gives a well-formed text of at most the body limit, or fails with one of
// the fetcher's own failure codes, within its time-out.
#include "failure/Failure.h"
#include "fetch/FetchLimits.h"
#include "fetch/Fetcher.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/MisbehavingServer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace spindrel;
using namespace spindrel::fuzz;
using namespace std::chrono_literals;

namespace {

// Short, so that an answer that stalls costs little; the slack covers the fetcher's waits
// between looks at its connection and a busy machine.
constexpr std::chrono::milliseconds TimeOut = 250ms;
constexpr std::chrono::milliseconds Slack = 1500ms;
constexpr std::size_t MostAnswers = 4;

// What the server answers for the input in progress.
struct Answers {
    std::mutex mutex;
    std::vector<std::string> parts;
    bool stall = false;
    std::size_t served = 0;
    int generation = 0;
};

Answers& Current() {
    static Answers answers;
    return answers;
}

test::MisbehavingServer& Server() {
    static test::MisbehavingServer server([](test::MisbehavingServer::Connection& connection) {
        connection.readRequest();
        Answers& answers = Current();
        std::string part;
        bool stall = false;
        int generation = 0;
        {
            std::lock_guard lock(answers.mutex);
            if (!answers.parts.empty())
                part = answers.parts[std::min(answers.served++, answers.parts.size() - 1)];
            stall = answers.stall;
            generation = answers.generation;
        }
        if (!connection.send(part) || !stall)
            return;
        // Held open until the fetch has ended (or the client lets go).
        for (;;) {
            {
                std::lock_guard lock(answers.mutex);
                if (answers.generation != generation)
                    return;
            }
            if (!connection.wait(20ms))
                return;
        }
    });
    return server;
}

bool IsFetchFailure(std::int32_t code) {
    static const std::int32_t codes[] = {
        RequestTimedOutCode,  UnsupportedSchemeCode, MalformedUrlCode,
        TooManyRedirectsCode, HttpStatusCode,        NotTextCode,
        BodyTooLargeCode,     TransferFailedCode,    OutOfMemoryCode};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

void NextInput(std::vector<std::string> parts, bool stall) {
    Answers& answers = Current();
    std::lock_guard lock(answers.mutex);
    answers.parts = std::move(parts);
    answers.stall = stall;
    answers.served = 0;
    ++answers.generation;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Nothing may stand between the fetcher and the loopback server.
    for (const char* proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(proxy);
    Server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool stall = data[0] == 'S';
    std::vector<std::string> parts;
    for (const std::string_view part : Fields(BytesOf(data + 1, size - 1), MostAnswers))
        parts.emplace_back(part);
    NextInput(std::move(parts), stall);

    IdlePump pump;
    const QString url = Server().qurl("/page.html");
    const auto start = std::chrono::steady_clock::now();
    {
        fetch::Fetcher inet;
        inet.setTimeoutOverrideForTesting(TimeOut);
        inet.routeToLoopbackForTesting(Server().port());
        try {
            const QString text = inet.fetch(url, pump);
            Check(IsWellFormedUtf16(text) && text.size() <= qsizetype(fetch::MaxBodyBytes), [&] {
                return QStringLiteral("the fetch gave a text of %1 characters that is "
                                      "not well-formed")
                    .arg(text.size());
            });
        } catch (const Failure& failure) {
            Check(IsFetchFailure(failure.code()) && !failure.description().isEmpty(), [&] {
                return QStringLiteral("the fetch failed with %1: %2")
                    .arg(QString::number(failure.code()), failure.description());
            });
        } catch (const std::bad_alloc&) {
        }
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    // Ends a stalled answer before the next input.
    NextInput({}, false);
    Check(spent <= TimeOut + Slack, [&] {
        return QStringLiteral("the fetch took %1 ms; its time-out is %2 ms")
            .arg(QString::number(
                     std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()),
                 QString::number(TimeOut.count()));
    });
    return 0;
}
