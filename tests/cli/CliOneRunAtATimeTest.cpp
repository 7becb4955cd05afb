// A run takes its search for itself: a second run, from the command line or from the window, is
// refused at once while the first goes on to its normal end, and a killed run leaves no claim
// behind. Reading the search never waits for a run, even in the middle of a visit, and changing
// its policy never waits for one either: it is refused at once.
#include "store/SqliteHandles.h"
#include "tests/cli/CliProcess.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"
#include "windows/MainWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace spindrel::test {
namespace {

// A chain of pages, each linking to the next; the third answers only once the gate is open, so
// that a run waits in the middle of its visit, holding the file's write lock.
class GatedSite {
public:
    static constexpr int Pages = 6;
    static constexpr int Gated = 2;

    GatedSite() {
        for (int i = 0; i < Pages; ++i) {
            std::string body = repeated("loom", i % 3 + 1);
            if (i + 1 < Pages)
                body += "<a href=\"" + path(i + 1) + "\">next</a>";
            server.handle(path(i),
                          [this, i, body](const httplib::Request&, httplib::Response& response) {
                              if (i == Gated) {
                                  QElapsedTimer held;
                                  held.start();
                                  while (!open_.load() && held.elapsed() < 60000)
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                              }
                              response.set_content(body, "text/html");
                          });
        }
    }
    ~GatedSite() { open(); }

    static std::string path(int page) { return "/page" + std::to_string(page) + ".html"; }
    QString url(int page) const { return server.qurl(path(page)); }
    void open() { open_ = true; }

    QString search(const QTemporaryDir& dir, const char* name) const {
        const QString file = dir.path() + u'/' + QLatin1String(name) + QStringLiteral(".mdb");
        makeSearchFile(file, {{url(0), true}}, {{QStringLiteral("loom"), 5}});
        return file;
    }

    LoopbackServer server;

private:
    std::atomic<bool> open_{false};
};

// Whether another program holds the file's write lock at this moment.
bool writeLockHeld(const QString& file) {
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &raw);
    const store::DatabaseHandle db(raw);
    const int rc = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc == SQLITE_BUSY;
}

// A command refused because a run holds the search: status 1 and the run named as the cause.
void expectRefusedForTheRun(const CliResult& refused, const QString& file) {
    EXPECT_EQ(refused.exitCode, 1) << testing::PrintToString(refused);
    EXPECT_TRUE(refused.errText().contains(
        QStringLiteral("Cannot open the search database \"%1\": another run of this search is "
                       "in progress")
            .arg(file)))
        << refused.errText().toStdString();
}

class OneRunAtATime : public ::testing::Test {
protected:
    // Starts a run of file and waits until it stands in the visit of the gated page, with the
    // visits before it committed and its own transaction open.
    void startHeldRun(QProcess& process, const QString& file) {
        prepareCli(process, {QStringLiteral("run"), file, QStringLiteral("--quiet")});
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(waitFor([&] {
            int visited = 0;
            for (const LinkRow& row : readLinks(file))
                visited += row.searched != NeverSearchedText;
            return visited == GatedSite::Gated &&
                   site.server.hits(GatedSite::path(GatedSite::Gated)) > 0 && writeLockHeld(file);
        }));
    }

    // What one run from start to end stores.
    std::vector<QString> singleRun() {
        const QString whole = site.search(dir, "whole");
        const CliResult ran = runCli({QStringLiteral("run"), whole, QStringLiteral("--quiet")});
        EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
        return storedLinks(whole);
    }

    GatedSite site;
    QTemporaryDir dir;
};

TEST_F(OneRunAtATime, ASecondRunFromTheCommandLineIsRefusedAtOnceAndTheFirstEndsNormally) {
    const QString file = site.search(dir, "s");
    QProcess first;
    startHeldRun(first, file);

    const CliResult second = runCli({QStringLiteral("run"), file, QStringLiteral("--quiet")});
    expectRefusedForTheRun(second, file);
    // Refused while the first still waits in its visit, and without fetching anything.
    EXPECT_TRUE(writeLockHeld(file));
    for (int page = 0; page < GatedSite::Pages; ++page)
        EXPECT_LE(site.server.hits(GatedSite::path(page)), 1) << page;

    site.open();
    const CliResult ran = finishCli(first, 60000);
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_EQ(storedLinks(file), singleRun());
}

TEST_F(OneRunAtATime, RunSearchInTheWindowIsRefusedWhileAnotherProgramRunsTheSearch) {
    const QString file = site.search(dir, "s");
    QProcess first;
    startHeldRun(first, file);

    ProgramFolder folder;
    MainWindow window;
    folder.toolkit().answerOpenFile(file);
    window.openSearchButton->click();
    folder.toolkit().answerMessage(ui::MessageAnswer::No);
    window.runSearchButton->click();

    ASSERT_FALSE(folder.toolkit().messages().empty());
    const QString& text = folder.toolkit().messages().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Run search: ")) &&
                text.contains(QStringLiteral("another run of this search is in progress")))
        << text.toStdString();
    EXPECT_TRUE(writeLockHeld(file));
    EXPECT_TRUE(window.runSearchButton->isEnabled());

    site.open();
    const CliResult ran = finishCli(first, 60000);
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_EQ(storedLinks(file), singleRun());
}

TEST_F(OneRunAtATime, AKilledRunLeavesNothingThatHoldsUpTheNextRun) {
    const QString file = site.search(dir, "s");
    QProcess killed;
    startHeldRun(killed, file);
    ASSERT_EQ(::kill(pid_t(killed.processId()), SIGKILL), 0);
    const CliResult died = finishCli(killed, 60000);
    EXPECT_TRUE(died.crashed) << testing::PrintToString(died);

    site.open();
    const CliResult next = runCli({QStringLiteral("run"), file, QStringLiteral("--quiet")});
    EXPECT_EQ(next.exitCode, 0) << testing::PrintToString(next);
    EXPECT_EQ(storedLinks(file), singleRun());
}

TEST_F(OneRunAtATime, TheReportOfASearchInTheMiddleOfAVisitComesAtOnceWithTheVisitsStoredSoFar) {
    const QString file = site.search(dir, "s");
    QProcess run;
    startHeldRun(run, file);

    const CliResult report = runCli({QStringLiteral("report"), file});
    EXPECT_EQ(report.exitCode, 0) << testing::PrintToString(report);
    std::vector<QString> urls;
    for (const QString& line : report.outLines())
        urls.push_back(line.section(u' ', 0, 0));
    // Relevance rises with the page: 1, 2, then the gated page's 3 is not stored yet.
    EXPECT_EQ(urls, (std::vector<QString>{site.url(0), site.url(1)})) << report.out.toStdString();
    EXPECT_TRUE(writeLockHeld(file));

    site.open();
    const CliResult ran = finishCli(run, 60000);
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
}

TEST_F(OneRunAtATime, SetIsRefusedAtOnceInTheMiddleOfARunsVisitAndChangesThePolicyAfterIt) {
    const QString file = site.search(dir, "s");
    QProcess run;
    startHeldRun(run, file);

    const QStringList set{QStringLiteral("set"), file, QStringLiteral("--limit"),
                          QStringLiteral("3")};
    const CliResult refused = runCli(set);
    expectRefusedForTheRun(refused, file);
    // Refused while the run still waits in its visit, not after a wait for the file.
    EXPECT_TRUE(writeLockHeld(file));

    site.open();
    const CliResult ran = finishCli(run, 60000);
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_EQ(storedLinks(file), singleRun());
    const CliResult changed = runCli(set);
    EXPECT_EQ(changed.exitCode, 0) << testing::PrintToString(changed);
    EXPECT_TRUE(changed.out.contains("limit: 3 pages a run\n")) << changed.out.toStdString();
}

} // namespace
} // namespace spindrel::test
