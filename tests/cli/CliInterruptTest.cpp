// Ctrl-C and SIGTERM during a run: the page in progress is finished and stored, the program
// ends with 128 and the signal's number, and a later run goes on as if nothing had happened.
#include "tests/cli/CliProcess.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/support/LoopbackServer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

namespace spindrel::test {
namespace {

// A chain of slow pages: each links to the next two and back to the first. The answer of one
// page is held until the test lets it go, so that its visit lasts as long as the test needs.
class SlowSite {
public:
    static constexpr int Pages = 14;
    static constexpr int Held = 3;
    static constexpr auto Delay = std::chrono::milliseconds(120);

    SlowSite() {
        for (int i = 0; i < Pages; ++i) {
            std::string body = repeated("loom", i % 4);
            for (int next : {i + 1, i + 2, 0})
                if (next < Pages) {
                    body += "<a href=\"" + path(next) + "\">n</a>";
                    links_[server.qurl(path(i))].insert(server.qurl(path(next)));
                }
            server.handle(path(i),
                          [this, i, body](const httplib::Request&, httplib::Response& response) {
                              if (i == Held)
                                  waitForRelease();
                              else
                                  std::this_thread::sleep_for(Delay);
                              response.set_content(body, "text/html");
                          });
        }
    }
    ~SlowSite() { release(); }
    SlowSite(const SlowSite&) = delete;
    SlowSite& operator=(const SlowSite&) = delete;

    static std::string path(int page) { return "/page" + std::to_string(page) + ".html"; }
    const std::set<QString>& linksOf(const QString& url) { return links_[url]; }
    // The held page is answered from now on.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
    }

    LoopbackServer server;

private:
    void waitForRelease() {
        std::unique_lock lock(mutex_);
        // A safety net only: the test releases the page at once.
        releasedChanged_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    }

    std::map<QString, std::set<QString>> links_;
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
};

struct Interruption {
    const char* name;
    int signal;
    int exitCode;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }
};

class CliInterrupt : public ::testing::TestWithParam<Interruption> {
protected:
    QString search(const char* name) {
        const QString path = dir.path() + u'/' + QLatin1String(name) + QStringLiteral(".mdb");
        makeSearchFile(path, {{site.server.qurl(SlowSite::path(0)), true}},
                       {{QStringLiteral("loom"), 5}});
        return path;
    }

    SlowSite site;
    QTemporaryDir dir;
};

TEST_P(CliInterrupt, FinishesAndStoresThePageInProgressThenEnds) {
    const Interruption& interruption = GetParam();
    const QString interrupted = search("interrupted");
    QProcess process;
    prepareCli(process, {QStringLiteral("run"), interrupted});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    // The fourth page's visit is in progress: the walk first knows the fifth page once the
    // third page's visit is stored, so the fifth is fetched ahead from the fourth's visit on,
    // and the fourth page is not answered until the signal has been sent. (Its own request is
    // made ahead, from the third page's visit, so it tells nothing of which visit is under way.)
    const std::string inProgress = SlowSite::path(SlowSite::Held);
    ASSERT_TRUE(waitFor([&] { return site.server.hits(SlowSite::path(SlowSite::Held + 1)) > 0; }));
    ASSERT_EQ(::kill(pid_t(process.processId()), interruption.signal), 0);
    site.release();
    const CliResult ran = finishCli(process, 60000);
    ASSERT_TRUE(ran.finished);
    EXPECT_FALSE(ran.crashed) << testing::PrintToString(ran);
    EXPECT_EQ(ran.exitCode, interruption.exitCode) << testing::PrintToString(ran);
    EXPECT_TRUE(ran.errText().contains(QStringLiteral("(interrupted)")))
        << ran.errText().toStdString();

    // The file is whole; the page in progress was stored, with every link of every stored
    // visit; the run ended early.
    EXPECT_EQ(integrityOf(interrupted), "ok");
    const std::vector<LinkRow> rows = readLinks(interrupted);
    std::set<QString> known;
    for (const LinkRow& row : rows)
        known.insert(row.url);
    int visited = 0;
    for (const LinkRow& row : rows) {
        if (row.searched == NeverSearchedText)
            continue;
        ++visited;
        for (const QString& link : site.linksOf(row.url))
            EXPECT_TRUE(known.count(link)) << link.toStdString() << " of " << row.url.toStdString();
    }
    const auto inProgressRow = std::find_if(rows.begin(), rows.end(), [&](const LinkRow& row) {
        return row.url == site.server.qurl(inProgress);
    });
    ASSERT_NE(inProgressRow, rows.end());
    EXPECT_NE(inProgressRow->searched, NeverSearchedText);
    EXPECT_LT(visited, SlowSite::Pages);

    // Run on to the end, it holds what a run that was never interrupted stores.
    const CliResult resumed =
        runCli({QStringLiteral("run"), interrupted, QStringLiteral("--quiet")});
    EXPECT_EQ(resumed.exitCode, 0) << testing::PrintToString(resumed);
    const QString whole = search("whole");
    const CliResult uninterrupted =
        runCli({QStringLiteral("run"), whole, QStringLiteral("--quiet")});
    EXPECT_EQ(uninterrupted.exitCode, 0) << testing::PrintToString(uninterrupted);
    EXPECT_EQ(storedLinks(interrupted), storedLinks(whole));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         ::testing::Values(Interruption{"CtrlC", SIGINT, 130},
                                           Interruption{"Terminate", SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                             return std::string(info.param.name);
                         });

TEST(CliInterruptTwice, ASecondCtrlCEndsAStalledFetchAtOnceAndKeepsWhatWasCommitted) {
    MisbehavingServer stall(MisbehavingServer::neverAnswers());
    LoopbackServer site;
    site.page("/index.html", "loom <a href=\"" + stall.url("/stuck.html") +
                                 "\">stuck</a><a href=\"after.html\">after</a>");
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/s.mdb");
    makeSearchFile(file, {{site.qurl("/index.html"), true}}, {{QStringLiteral("loom"), 5}});

    QProcess process;
    prepareCli(process, {QStringLiteral("run"), file});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return stall.connections() > 0; }));
    // The fetch would wait 30 seconds. Ctrl-C until the program is gone: the first asks for
    // the end of the run, any later one ends it (a second one sent too soon may merge with
    // the first, so they keep coming).
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(200) && clock.elapsed() < 15000)
        ::kill(pid_t(process.processId()), SIGINT);
    const CliResult ran = finishCli(process, 1000);
    ASSERT_TRUE(ran.finished) << "still waiting for the stalled page";
    EXPECT_FALSE(ran.crashed);
    EXPECT_EQ(ran.exitCode, 130) << testing::PrintToString(ran);
    // The summary tells what was stored: the first page and its links, not the stalled one;
    // it is the last line written, and a whole one.
    static const QRegularExpression summary(
        QStringLiteral("^spindrel-cli: 1 page, 2 links added, 0 duplicates, 0 failed fetches, "
                       "[0-9]+\\.[0-9]{2} s \\(ended at once; the page in progress was not "
                       "stored\\); run again to go on\\n$"));
    EXPECT_TRUE(summary.match(ran.errText()).hasMatch()) << ran.errText().toStdString();

    EXPECT_EQ(integrityOf(file), "ok");
    const std::vector<LinkRow> rows = readLinks(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].searched, NeverSearchedText); // the first visit was committed
    EXPECT_EQ(rows[0].relevance, 1);
    EXPECT_EQ(rows[1].url, stall.qurl("/stuck.html"));
    EXPECT_EQ(rows[1].searched, NeverSearchedText); // its visit never ended: visited again later
    EXPECT_EQ(rows[2].url, site.qurl("/after.html"));
}

} // namespace
} // namespace spindrel::test
