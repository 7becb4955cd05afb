// Fetches made ahead of their visits whose transfers failed before the visit began: which are
// fetched again at the visit, with a time limit of their own, and which stand as they ended.
#include "fetch/Fetcher.h"

#include "failure/Failure.h"
#include "tests/support/CountingPump.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>

extern char** environ;

namespace spindrel::fetch {
namespace {

using namespace std::chrono_literals;
using test::MisbehavingServer;

constexpr const char* Page = "<p>answered at the visit</p>";

// How the first request for the page ends; every later one is answered with Page.
enum class First {
    HangsUp,             // the connection is closed without an answer
    NotFound,            // the server answers 404
    Silent,              // no answer, while the program watches for the whole time limit
    AnswersWhileStopped, // the answer comes late, after the program was stopped past the limit
};

struct AheadCase {
    const char* name;
    First first;
    bool fetchedAgain;
    std::optional<std::int32_t> failure; // of the visit's fetch; none: it gives Page
};

void PrintTo(const AheadCase& c, std::ostream* out) {
    *out << c.name;
}

// Stops this whole process with SIGSTOP, as a user's Ctrl-Z would, and has a helper process
// continue it once it has been stopped for duration.
void stopThisProcessFor(std::chrono::milliseconds duration) {
    const std::string pid = std::to_string(::getpid());
    const std::string script = "while [ \"$(cut -d' ' -f3 /proc/" + pid +
                               "/stat)\" != T ]; do sleep 0.01; done; sleep " +
                               std::to_string(duration.count() / 1000.0) + "; kill -CONT " + pid;
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t helper = 0;
    ASSERT_EQ(
        ::posix_spawn(&helper, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    std::raise(SIGSTOP);
    int status = 0;
    ::waitpid(helper, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class InetAheadTest : public ::testing::TestWithParam<AheadCase> {
protected:
    static constexpr std::chrono::milliseconds Limit{1000};

    std::atomic<bool> firstRead{false};
    std::atomic<bool> firstOver{false};
    std::atomic<int> served{0};
    MisbehavingServer server{[this](MisbehavingServer::Connection& connection) {
        connection.readRequest();
        if (served++ > 0) {
            connection.send(answer("200 OK", Page));
            return;
        }
        firstRead = true;
        switch (GetParam().first) {
        case First::HangsUp:
            break;
        case First::NotFound:
            connection.send(answer("404 Not Found", "gone"));
            break;
        case First::Silent:
            // Until the client gives up and closes.
            while (connection.wait(100ms)) {
            }
            break;
        case First::AnswersWhileStopped:
            if (connection.wait(Limit / 2))
                connection.send(answer("200 OK", Page));
            break;
        }
        firstOver = true;
    }};
    test::CountingPump pump;
    Fetcher inet;

    static std::string answer(const std::string& status, const std::string& body) {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    static void waitFor(const std::atomic<bool>& flag) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!flag && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(flag.load());
    }
};

TEST_P(InetAheadTest, AFetchAheadThatFailedBeforeItsVisitIsFetchedAgainUnlessTheServerAnswered) {
    const AheadCase& c = GetParam();
    inet.setTimeoutOverrideForTesting(Limit);
    const QString url = server.qurl("/page.html");
    inet.FetchAhead({url}, 30);

    waitFor(firstRead);
    if (c.first == First::AnswersWhileStopped)
        stopThisProcessFor(Limit * 2);
    waitFor(firstOver);
    // Long enough for the fetch thread to have seen the end of the first transfer.
    std::this_thread::sleep_for(300ms);

    std::variant<QString, std::int32_t> fetched;
    try {
        fetched = inet.fetch(url, pump);
    } catch (const Failure& failure) {
        fetched = failure.code();
    }
    if (c.failure)
        EXPECT_EQ(fetched, (std::variant<QString, std::int32_t>(*c.failure)));
    else
        EXPECT_EQ(fetched, (std::variant<QString, std::int32_t>(QString::fromUtf8(Page))));
    EXPECT_EQ(served.load(), c.fetchedAgain ? 2 : 1);
}

const AheadCase AheadCases[] = {
    {"BrokenConnection", First::HangsUp, true, std::nullopt},
    {"ServerAnsweredNotFound", First::NotFound, false, HttpStatusCode},
    {"TimedOutWhileWatched", First::Silent, false, RequestTimedOutCode},
    {"TimedOutWhileTheProgramWasStopped", First::AnswersWhileStopped, true, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, InetAheadTest, ::testing::ValuesIn(AheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::fetch
