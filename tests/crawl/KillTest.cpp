// Crawls that are killed with SIGKILL at chosen and at random moments, in a real process: the
// search file must stay sound, hold every visit whole or not at all, and a later run must end
// with exactly what an uninterrupted crawl stores and shows.
#include "search/SearchFile.h"
#include "search/VisitReasons.h"
#include "store/Connection.h"
#include "store/WalkIndex.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"
#include "tests/support/TreeSite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace spindrel::test {
namespace {

using namespace std::chrono_literals;

// The visits a search file holds.
int stampedIn(const QString& file) {
    int stamped = 0;
    for (const LinkRow& row : readLinks(file))
        stamped += row.searched != NeverSearchedText;
    return stamped;
}

// Every table of a search file as comparable lines: the schema, then each table's rows in rowid
// order with the columns that hold times left out (a link's stamp becomes whether it is
// visited), and the time a failure's words may give ("after 5 ms", from libcurl) made one.
std::vector<std::string> storedTables(const QString& path) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    const auto rowsOf = [&](const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> done(statement,
                                                                        &sqlite3_finalize);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                if (i > 0)
                    row += '|';
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(row);
        }
        return rows;
    };
    const std::map<std::string, std::string> timesLeftOut{
        {"links", "rowid, URL, starting, relevance, searched = '1900-01-01 00:00:00'"},
        {"visits", "rowid, URL, final_url, status, content_type, bytes, outcome, detail, title, "
                   "relevance, counts"}};
    std::vector<std::string> lines =
        rowsOf("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (const std::string& table :
         rowsOf("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const auto columns = timesLeftOut.find(table);
        for (const std::string& row :
             rowsOf("SELECT " + (columns == timesLeftOut.end() ? "rowid, *" : columns->second) +
                    " FROM \"" + table + "\" ORDER BY rowid"))
            lines.push_back(table + ": " + row);
    }
    static const QRegularExpression elapsed(QStringLiteral(" after [0-9]+ ms"));
    for (std::string& line : lines)
        if (line.starts_with("visits: "))
            line = QString::fromStdString(line)
                       .replace(elapsed, QStringLiteral(" after some ms"))
                       .toStdString();
    return lines;
}

qint64 walSize(const QString& path) {
    return QFileInfo(path + QStringLiteral("-wal")).size();
}

// What one crawl process printed, and how it ended.
struct CrawlOutput {
    QStringList lines;
    bool killed = false;

    // The messages shown, in order ("... added", "Done - display report?").
    QStringList messages() const {
        QStringList shown;
        for (const QString& line : lines)
            if (!line.startsWith(u'#'))
                shown << line;
        return shown;
    }
    // Visits stored before the process ended.
    int storedVisits() const {
        int stored = 0;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("#visited ")))
                stored = line.mid(9).toInt();
        return stored;
    }
    // The messages shown after the Nth visit was stored.
    QStringList messagesAfterVisit(int visit) const {
        QStringList shown;
        bool after = visit == 0;
        for (const QString& line : lines) {
            if (line == QStringLiteral("#visited %1").arg(visit))
                after = true;
            else if (after && !line.startsWith(u'#'))
                shown << line;
        }
        return shown;
    }
    // The 1-based numbers of the messages shown during the Nth visit.
    std::vector<int> messageNumbersOfVisit(int visit) const {
        std::vector<int> numbers;
        int number = 0;
        int visitsStored = 0;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("#visited ")))
                visitsStored = line.mid(9).toInt();
            else if (++number && visitsStored == visit - 1)
                numbers.push_back(number);
        }
        return numbers;
    }
};

// Runs the crawl program to its end or its death; whileRunning (if given) runs once it has
// started.
CrawlOutput runCrawl(const QStringList& arguments,
                     const std::function<void(QProcess&)>& whileRunning = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KILLABLE_CRAWL), arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error("cannot start the crawl program");
    if (whileRunning)
        whileRunning(process);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error("the crawl program did not end");
    }
    CrawlOutput output;
    output.killed = process.exitStatus() == QProcess::CrashExit;
    output.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (!output.killed && process.exitCode() != 0)
        throw std::runtime_error("the crawl program failed");
    return output;
}

class KilledCrawl : public ::testing::Test {
protected:
    KilledCrawl() = default;
    explicit KilledCrawl(TreeSite::Layout layout) : site{server, 3, 4, layout} {}

    LoopbackServer server;
    TreeSite site{server, 3, 4}; // 40 pages
    ProgramFolder folder;
    QString file = folder.file(QStringLiteral("killed.mdb"));
    CrawlOutput reference;
    std::vector<LinkRow> referenceRows;
    // The crawl policy every search of the test carries, if any, and the pages it keeps out.
    std::optional<search::CrawlPolicy> policy;
    std::set<int> leftOut;
    // Links the site's pages hold beyond the tree's own.
    int linksBeyondTheTree = 0;

    void SetUp() override {
        const QString uninterrupted = folder.file(QStringLiteral("uninterrupted.mdb"));
        prepare(uninterrupted);
        reference = runCrawl({QStringLiteral("crawl"), uninterrupted});
        referenceRows = readLinks(uninterrupted);
        ASSERT_EQ(int(referenceRows.size()), storedPages());
        prepare(file);
    }

    int storedPages() const { return site.pages() - int(leftOut.size()) + linksBeyondTheTree; }

    void prepare(const QString& path) const {
        makeSearchFile(path, {{site.root(), true, 0, NeverSearchedText}},
                       {{QStringLiteral("spindle"), 10}});
        if (policy) {
            search::SearchFile search;
            search.open(path, store::OpenMode::Write);
            search.setPolicy(*policy);
        }
    }

    // A killed crawl leaves a sound file in which every visited page's links are stored, and
    // every visited link, and no other, has the record of its visit, stamped as its row is.
    void expectSoundAndWhole() const {
        ASSERT_EQ(integrityCheck(file), QStringLiteral("ok"));
        std::set<QString> stored;
        const std::vector<LinkRow> rows = readLinks(file);
        std::map<QString, QString> recorded;
        for (const VisitRow& record : readVisits(file))
            recorded[record.url] = record.visited;
        std::map<QString, QString> visited;
        for (const LinkRow& row : rows)
            if (row.searched != NeverSearchedText)
                visited[row.url] = row.searched;
        EXPECT_EQ(recorded, visited);
        for (const LinkRow& row : rows)
            stored.insert(row.url);
        for (const LinkRow& row : rows) {
            if (row.searched == NeverSearchedText)
                continue;
            const QRegularExpressionMatch tree =
                QRegularExpression(QStringLiteral("/p(\\d+)\\.html$")).match(row.url);
            if (!tree.hasMatch())
                continue; // a page beyond the tree has no children there
            for (int child : site.children(tree.captured(1).toInt()))
                EXPECT_TRUE(leftOut.count(child) || (stored.count(server.qurl(site.path(child)))))
                    << row.url.toStdString() << " is visited but its child " << child
                    << " is not stored";
        }
    }

    // Runs the crawl on to its end: it shows what the uninterrupted crawl showed after its
    // storedVisits-th visit, and the file ends as the uninterrupted crawl's.
    void expectResumesToTheSameEnd(int storedVisits) const {
        const CrawlOutput resumed = runCrawl({QStringLiteral("crawl"), file});
        EXPECT_EQ(resumed.messages(), reference.messagesAfterVisit(storedVisits));
        EXPECT_EQ(storedVisits + resumed.storedVisits(), storedPages());
        expectSameRowsAsReference();
    }

    // Twenty runs of the crawl, each killed at a random moment, then a run to its end; false,
    // with the failure reported, when a kill left the file unsound.
    bool killTwentyTimesAtRandomThenRunToTheEnd() {
        // The server and the user each take a little while to answer, as they do, so that the
        // kills fall all over the crawl: into fetches, harvests and the moments between visits.
        for (int page = 1; page <= site.pages(); ++page)
            server.handle(site.path(page), [body = site.body(page)](const httplib::Request&,
                                                                    httplib::Response& response) {
                std::this_thread::sleep_for(2ms);
                response.set_content(body, "text/html");
            });
        const QString none = QStringLiteral("none");
        const QString answerUs = QStringLiteral("5000");
        // Timed from the first message, when the crawl has begun.
        const QString timed = folder.file(QStringLiteral("timed.mdb"));
        prepare(timed);
        QElapsedTimer timer;
        runCrawl({QStringLiteral("crawl"), timed, none, answerUs}, [&](QProcess& process) {
            process.waitForReadyRead(10000);
            timer.start();
        });
        const qint64 crawlMs = std::max<qint64>(timer.elapsed(), 40);

        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // A kill lands on average a sixteenth of a crawl after the next run's first message.
        std::uniform_int_distribution<qint64> delayMs(0, crawlMs / 8);
        int kills = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const CrawlOutput output =
                runCrawl({QStringLiteral("crawl"), file, none, answerUs}, [&](QProcess& process) {
                    process.waitForReadyRead(10000);
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
                    ::kill(pid_t(process.processId()), SIGKILL);
                });
            kills += output.killed;
            expectSoundAndWhole();
            if (HasFatalFailure())
                return false;
        }
        EXPECT_GT(kills, 0);
        runCrawl({QStringLiteral("crawl"), file});
        return true;
    }

    void expectSameRowsAsReference() const {
        const std::vector<LinkRow> rows = readLinks(file);
        ASSERT_EQ(rows.size(), referenceRows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(referenceRows[i].url.toStdString());
            EXPECT_EQ(rows[i].url, referenceRows[i].url);
            EXPECT_EQ(rows[i].starting, referenceRows[i].starting);
            EXPECT_EQ(rows[i].relevance, referenceRows[i].relevance);
            EXPECT_NE(rows[i].searched, NeverSearchedText);
        }
    }
};

TEST_F(KilledCrawl, QuitWithTheReportOpenEndsTheProgramWithTheFileWholeAndClosed) {
    const CrawlOutput quit = runCrawl({QStringLiteral("crawl"), file, QStringLiteral("quit")});

    EXPECT_FALSE(quit.killed);
    EXPECT_TRUE(quit.lines.contains(QStringLiteral("#quit")));
    EXPECT_EQ(quit.storedVisits(), site.pages());
    // Every connection was closed on the way out, the report's too: nothing waits in a journal.
    // (Looked at first: opening the file here would fold a journal left behind into it.)
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-shm")));
    ASSERT_EQ(integrityCheck(file), QStringLiteral("ok"));
    expectSameRowsAsReference();
}

// Where a crawl is killed: at the Nth message, just after the Nth visit is stored, or while the
// server answers the Nth page.
struct KillPoint {
    const char* name;
    enum Kind { Message, AfterVisit, InsideFetch } kind;
    int visit;
    enum Which { First, Middle, Last } which = First;
};

void PrintTo(const KillPoint& point, std::ostream* out) {
    *out << point.name;
}

class KilledAtAChosenPoint : public KilledCrawl, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledAtAChosenPoint, LeavesTheFileSoundAndTheNextRunEndsAsAnUninterruptedCrawl) {
    const KillPoint& point = GetParam();
    QStringList arguments{QStringLiteral("crawl"), file};
    std::atomic<qint64> child{0};
    if (point.kind == KillPoint::Message) {
        const std::vector<int> numbers = reference.messageNumbersOfVisit(point.visit);
        ASSERT_GE(numbers.size(), 3u);
        const int number = point.which == KillPoint::First    ? numbers.front()
                           : point.which == KillPoint::Middle ? numbers[numbers.size() / 2]
                                                              : numbers.back();
        arguments << QStringLiteral("message:%1").arg(number);
    } else if (point.kind == KillPoint::AfterVisit) {
        arguments << QStringLiteral("visited:%1").arg(point.visit);
    } else {
        // Pages are fetched ahead of their visits: the answer waits until the visits before it
        // are stored, so that the kill lands while this page's own visit waits for it.
        const std::string body = site.body(point.visit);
        const int before = point.visit - 1;
        server.handle(
            site.path(point.visit),
            [&child, body, before, this](const httplib::Request&, httplib::Response& response) {
                const auto giveUp = std::chrono::steady_clock::now() + 10s;
                while (stampedIn(file) < before && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(5ms);
                ::kill(pid_t(child.load()), SIGKILL);
                response.set_content(body, "text/html");
            });
    }

    const CrawlOutput killed =
        runCrawl(arguments, [&](QProcess& process) { child = process.processId(); });

    ASSERT_TRUE(killed.killed);
    const int expectedStored = point.kind == KillPoint::AfterVisit ? point.visit : point.visit - 1;
    EXPECT_EQ(killed.storedVisits(), expectedStored);
    expectSoundAndWhole();
    EXPECT_EQ(stampedIn(file), expectedStored) << "the visit in progress must leave no trace";
    expectResumesToTheSameEnd(killed.storedVisits());
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledAtAChosenPoint,
    ::testing::Values(
        KillPoint{"FirstLinkMessageOfTheFirstPage", KillPoint::Message, 1, KillPoint::First},
        KillPoint{"FirstLinkMessageOfAPage", KillPoint::Message, 3, KillPoint::First},
        KillPoint{"MiddleLinkMessageOfAPage", KillPoint::Message, 3, KillPoint::Middle},
        KillPoint{"LastLinkMessageOfAPage", KillPoint::Message, 3, KillPoint::Last},
        KillPoint{"JustAfterAVisitIsStored", KillPoint::AfterVisit, 3},
        KillPoint{"InsideAFetch", KillPoint::InsideFetch, 5}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

TEST_F(KilledCrawl, TwentyKillsAtRandomMomentsThenARunToTheEndGiveTheUninterruptedFile) {
    if (killTwentyTimesAtRandomThenRunToTheEnd())
        expectSameRowsAsReference();
}

// Whether the process pid is stopped (its state in /proc is "T").
bool isStopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the command name, which is in parentheses and may hold any byte.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] == 'T';
}

TEST_F(KilledCrawl, StoppedLongerThanAFetchMayTakeAndContinuedEndsAsAnUninterruptedCrawl) {
    // The pages of the first six visits are answered after a while; every later page, asked
    // for ahead of its visit, is held until the crawl has stopped and then answered while it
    // is stopped. So pages are in flight across the stop however busy the machine is.
    const int stopVisit = 6;
    std::atomic<bool> crawlStopped{false};
    std::atomic<bool> released{false};
    std::atomic<int> answeredWhileStopped{0};
    std::map<QString, int> visitOf;
    for (std::size_t row = 0; row < referenceRows.size(); ++row)
        visitOf[referenceRows[row].url] = int(row) + 1;
    for (int page = 1; page <= site.pages(); ++page) {
        const bool heldBack = visitOf[server.qurl(site.path(page))] > stopVisit;
        server.handle(site.path(page), [&, heldBack, body = site.body(page)](
                                           const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(100ms);
            const auto giveUp = std::chrono::steady_clock::now() + 30s;
            while (heldBack && !released && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(5ms);
            answeredWhileStopped += crawlStopped.load();
            response.set_content(body, "text/html");
        });
    }
    // Each fetch may take 2 s here; the stop lasts a second longer, as a laptop lid closed for
    // a minute outlasts the program's own 30 s.
    const auto limit = 2000ms;
    const std::vector<int> numbers = reference.messageNumbersOfVisit(stopVisit);
    ASSERT_FALSE(numbers.empty());

    const CrawlOutput continued = runCrawl(
        {QStringLiteral("crawl"), file, QStringLiteral("stop:%1").arg(numbers.front()),
         QStringLiteral("0"), QString::number(limit.count())},
        [&](QProcess& process) {
            const auto giveUp = std::chrono::steady_clock::now() + 60s;
            while (!process.peek(1 << 20).contains("#stopping\n") &&
                   std::chrono::steady_clock::now() < giveUp)
                process.waitForReadyRead(100);
            while (!isStopped(process.processId()) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(5ms);
            crawlStopped = true;
            released = true;
            std::this_thread::sleep_for(limit + 1s);
            crawlStopped = false;
            ::kill(pid_t(process.processId()), SIGCONT);
        });

    EXPECT_FALSE(continued.killed);
    ASSERT_TRUE(continued.lines.contains(QStringLiteral("#stopping")));
    EXPECT_GT(answeredWhileStopped.load(), 0) << "no page was in flight during the stop";
    EXPECT_EQ(continued.messages(), reference.messages());
    EXPECT_EQ(continued.storedVisits(), site.pages());
    ASSERT_EQ(integrityCheck(file), QStringLiteral("ok"));
    expectSameRowsAsReference();
}

TEST_F(KilledCrawl, StoppedDuringTheVisitsOwnFetchLongerThanItMayTakeLosesNoPage) {
    // The first visit's page is held until the crawl is stopped, then answered at once while it
    // is stopped; the stop outlasts the fetch's time limit. The first request of the crawl is
    // that visit's own: nothing else is fetched yet.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    std::atomic<int> requests{0};
    server.handle(site.path(1),
                  [&, body = site.body(1)](const httplib::Request&, httplib::Response& response) {
                      if (++requests == 1) {
                          std::unique_lock lock(mutex);
                          arrived = true;
                          changed.notify_all();
                          changed.wait_for(lock, 60s, [&] { return released; });
                      }
                      response.set_content(body, "text/html");
                  });
    const auto limit = 2000ms;

    const CrawlOutput continued = runCrawl(
        {QStringLiteral("crawl"), file, QStringLiteral("none"), QStringLiteral("0"),
         QString::number(limit.count())},
        [&](QProcess& process) {
            const auto giveUp = std::chrono::steady_clock::now() + 60s;
            {
                std::unique_lock lock(mutex);
                ASSERT_TRUE(changed.wait_until(lock, giveUp, [&] { return arrived; }));
            }
            ::kill(pid_t(process.processId()), SIGSTOP);
            while (!isStopped(process.processId()) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(5ms);
            EXPECT_TRUE(isStopped(process.processId()));
            {
                std::lock_guard lock(mutex);
                released = true;
            }
            changed.notify_all();
            // The stop, not the server, outlasts the time limit.
            std::this_thread::sleep_for(limit + 1s);
            ::kill(pid_t(process.processId()), SIGCONT);
        });

    EXPECT_FALSE(continued.killed);
    EXPECT_TRUE(arrived);
    const std::vector<VisitRow> visits = readVisits(file);
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits.front().url, site.root());
    EXPECT_EQ(visits.front().outcome, search::reason::Scored);
    EXPECT_EQ(continued.messages(), reference.messages());
    EXPECT_EQ(continued.storedVisits(), site.pages());
    ASSERT_EQ(integrityCheck(file), QStringLiteral("ok"));
    expectSameRowsAsReference();
}

// The same crawl of a search whose policy obeys robots.txt (which disallows a page) and
// excludes a page: killed runs resume to the uninterrupted run's end just the same.
class KilledPolicyCrawl : public KilledCrawl {
protected:
    KilledPolicyCrawl() {
        search::CrawlPolicy obeying;
        obeying.scope = search::ScopeKind::Hosts;
        obeying.robots = true;
        obeying.exclude << QStringLiteral("/p30\\.html$");
        policy = obeying;
        leftOut = {30};
        server.respond("/robots.txt", 200, "text/plain", "User-agent: *\nDisallow: /p20.html\n");
    }
};

TEST_F(KilledPolicyCrawl, KilledRunsOfASearchWithAPolicyEndAsAnUninterruptedOne) {
    ASSERT_TRUE(reference.messages().contains(server.qurl("/p20.html") +
                                              QStringLiteral(" disallowed by robots.txt")));
    ASSERT_TRUE(reference.messages().contains(server.qurl("/p30.html") +
                                              QStringLiteral(" not added: outside the search's "
                                                             "scope")));
    const std::vector<int> numbers = reference.messageNumbersOfVisit(3);
    ASSERT_GE(numbers.size(), 3u);
    const CrawlOutput first =
        runCrawl({QStringLiteral("crawl"), file, QStringLiteral("message:%1").arg(numbers[1])});
    ASSERT_TRUE(first.killed);
    EXPECT_EQ(first.storedVisits(), 2);
    expectSoundAndWhole();
    const CrawlOutput second =
        runCrawl({QStringLiteral("crawl"), file, QStringLiteral("visited:12")});
    ASSERT_TRUE(second.killed);
    EXPECT_EQ(stampedIn(file), 14);
    expectSoundAndWhole();
    expectResumesToTheSameEnd(14);
    EXPECT_EQ(server.hits("/p20.html") + server.hits("/p30.html"), 0);
}

// The same crawl walked best-first (the tree's pages hold the keyword unequally often, so the
// order is not the table's), through the main window's Run Search: killed runs go on in the same
// order and end as the uninterrupted run. With the tree in branches, what the walk learns of
// each branch's folder steers it, and a run goes on with what the killed ones had learnt. The
// search has what `new` gives it (its hosts, robots.txt, the html reader, best-first).
class KilledBestFirstCrawl : public KilledCrawl,
                             public ::testing::WithParamInterface<TreeSite::Layout> {
protected:
    KilledBestFirstCrawl() : KilledCrawl(GetParam()) {
        policy = search::NewSearchPolicy();
        EXPECT_EQ(policy->order, search::WalkOrder::BestFirst);
    }

    // The links in the order visited, as their records were stored.
    static std::vector<QString> visitOrder(const QString& path) {
        std::vector<QString> urls;
        for (const VisitRow& record : readVisits(path))
            urls.push_back(record.url);
        return urls;
    }
};

TEST_P(KilledBestFirstCrawl, KilledRunsGoOnInTheSameOrderAndEndAsAnUninterruptedOne) {
    const QString uninterrupted = folder.file(QStringLiteral("uninterrupted.mdb"));
    std::vector<QString> tableOrder;
    for (const LinkRow& row : referenceRows)
        tableOrder.push_back(row.url);
    const std::vector<QString> bestOrder = visitOrder(uninterrupted);
    ASSERT_EQ(bestOrder.size(), tableOrder.size());
    ASSERT_NE(bestOrder, tableOrder) << "the site must make best-first differ from table order";

    // Killed amid the messages of the first visit after the start that shows three or more.
    int visit = 2;
    while (visit < site.pages() && reference.messageNumbersOfVisit(visit).size() < 3)
        ++visit;
    const std::vector<int> numbers = reference.messageNumbersOfVisit(visit);
    ASSERT_GE(numbers.size(), 3u);
    const CrawlOutput first =
        runCrawl({QStringLiteral("crawl"), file, QStringLiteral("message:%1").arg(numbers[1])});
    ASSERT_TRUE(first.killed);
    EXPECT_EQ(first.storedVisits(), visit - 1);
    expectSoundAndWhole();
    const CrawlOutput second =
        runCrawl({QStringLiteral("crawl"), file, QStringLiteral("visited:9")});
    ASSERT_TRUE(second.killed);
    EXPECT_EQ(stampedIn(file), visit - 1 + 9);
    expectSoundAndWhole();
    expectResumesToTheSameEnd(visit - 1 + 9);
    EXPECT_EQ(visitOrder(file), bestOrder);
    // What the walk keeps of its visits and of the links it still has is the same too.
    EXPECT_EQ(storedTables(file), storedTables(uninterrupted));
}

TEST_P(KilledBestFirstCrawl, TwentyKillsAtRandomMomentsThenARunToTheEndGiveTheUninterruptedFile) {
    const std::vector<QString> bestOrder =
        visitOrder(folder.file(QStringLiteral("uninterrupted.mdb")));
    if (!killTwentyTimesAtRandomThenRunToTheEnd())
        return;
    expectSameRowsAsReference();
    EXPECT_EQ(visitOrder(file), bestOrder);
    EXPECT_EQ(storedTables(file), storedTables(folder.file(QStringLiteral("uninterrupted.mdb"))));
}

INSTANTIATE_TEST_SUITE_P(Layouts, KilledBestFirstCrawl,
                         ::testing::Values(TreeSite::Layout::Flat, TreeSite::Layout::InBranches),
                         [](const auto& info) {
                             return info.param == TreeSite::Layout::Flat ? "Flat" : "InBranches";
                         });

// Where a best-first crawl with a dead host is killed: just before the visit of its one link,
// at that visit's message (its robots.txt refused; without robots.txt the failed fetch shows
// none), just after the visit is stored, or at the next visit's first message.
struct DeadHostKill {
    const char* name;
    bool robots;
    enum Kind { BeforeTheVisit, AtItsMessage, AfterTheVisit, InTheNextVisit } kind;
    friend void PrintTo(const DeadHostKill& point, std::ostream* out) { *out << point.name; }
};

// The tree walked best-first with what `new` gives a search, its root linking to a page on a
// host that refuses every connection: that visit fails (by its robots.txt, or by its own fetch
// when robots.txt is not read), and the walk learns it as a failed visit in the visit's own
// transaction.
class KilledBestFirstDeadHost : public KilledCrawl,
                                public ::testing::WithParamInterface<DeadHostKill> {
protected:
    KilledBestFirstDeadHost() {
        policy = search::NewSearchPolicy();
        policy->robots = GetParam().robots;
        linksBeyondTheTree = 1;
        std::string root = site.body(1);
        // Its anchor words make it promising, so that the walk goes there early.
        root.insert(root.rfind("</body>"), "<a href=\"" + dead.qurl("/dead.html").toStdString() +
                                               "\">spindle spindle</a>\n");
        server.page(site.path(1), root);
    }

    ClosedPort dead;
};

TEST_P(KilledBestFirstDeadHost, KilledAroundTheFailedVisitTheNextRunEndsWithTheSameTables) {
    const QString uninterrupted = folder.file(QStringLiteral("uninterrupted.mdb"));
    const QString deadUrl = dead.qurl("/dead.html");
    int deadVisit = 0;
    const std::vector<VisitRow> visits = readVisits(uninterrupted);
    for (std::size_t i = 0; i < visits.size(); ++i)
        if (visits[i].url == deadUrl)
            deadVisit = int(i) + 1;
    ASSERT_GE(deadVisit, 2);
    ASSERT_LT(deadVisit, int(visits.size())) << "a visit must follow the failed one";
    EXPECT_EQ(visits[std::size_t(deadVisit - 1)].outcome, search::reason::Refused);
    const std::vector<int> ofDeadVisit = reference.messageNumbersOfVisit(deadVisit);
    const std::vector<int> ofNextVisit = reference.messageNumbersOfVisit(deadVisit + 1);
    ASSERT_EQ(ofDeadVisit.size(), GetParam().robots ? 1u : 0u);
    ASSERT_FALSE(ofNextVisit.empty());
    const std::vector<std::string> tables = storedTables(uninterrupted);
    ASSERT_EQ(std::count_if(tables.begin(), tables.end(),
                            [](const std::string& line) {
                                return line.rfind("walk: ", 0) == 0 && line.size() >= 3 &&
                                       line.substr(line.size() - 3) == "|-1";
                            }),
              1)
        << "the walk keeps the failed visit as a row of its own";

    const DeadHostKill& point = GetParam();
    QString killAt;
    int stored = 0;
    switch (point.kind) {
    case DeadHostKill::BeforeTheVisit:
        killAt = QStringLiteral("visited:%1").arg(deadVisit - 1);
        stored = deadVisit - 1;
        break;
    case DeadHostKill::AtItsMessage:
        killAt = QStringLiteral("message:%1").arg(ofDeadVisit.front());
        stored = deadVisit - 1;
        break;
    case DeadHostKill::AfterTheVisit:
        killAt = QStringLiteral("visited:%1").arg(deadVisit);
        stored = deadVisit;
        break;
    case DeadHostKill::InTheNextVisit:
        killAt = QStringLiteral("message:%1").arg(ofNextVisit.front());
        stored = deadVisit;
        break;
    }
    const CrawlOutput killed = runCrawl({QStringLiteral("crawl"), file, killAt});

    ASSERT_TRUE(killed.killed);
    EXPECT_EQ(killed.storedVisits(), stored);
    EXPECT_EQ(stampedIn(file), stored);
    expectSoundAndWhole();
    expectResumesToTheSameEnd(stored);
    EXPECT_EQ(storedTables(file), tables);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledBestFirstDeadHost,
    ::testing::Values(
        DeadHostKill{"JustBeforeTheVisit", true, DeadHostKill::BeforeTheVisit},
        DeadHostKill{"AtItsMessage", true, DeadHostKill::AtItsMessage},
        DeadHostKill{"JustAfterItIsStored", true, DeadHostKill::AfterTheVisit},
        DeadHostKill{"InTheNextVisit", true, DeadHostKill::InTheNextVisit},
        DeadHostKill{"JustBeforeAFailedFetch", false, DeadHostKill::BeforeTheVisit},
        DeadHostKill{"JustAfterAFailedFetchIsStored", false, DeadHostKill::AfterTheVisit},
        DeadHostKill{"InTheVisitAfterAFailedFetch", false, DeadHostKill::InTheNextVisit}),
    [](const ::testing::TestParamInfo<DeadHostKill>& info) {
        return std::string(info.param.name);
    });

// Where a run of a search file of the earlier layout is killed while it readies its walk: once
// its writes have reached a share of what they come to before its first request.
struct PreparationKill {
    const char* name;
    int thirds; // 0: at its first written byte
    friend void PrintTo(const PreparationKill& point, std::ostream* out) { *out << point.name; }
};

// A search that the earlier program walked best-first: its promise table has no finder and no
// group, is read through its own index, and there is no table of the walk's visits (the
// layout of store/PromiseTable before the walk learnt from its visits). Its links are many, so
// that readying the walk takes a good many writes: the tree's root visited, its children found,
// and thousands of links of a folder that answers nothing but "not found".
class KilledMigration : public ::testing::TestWithParam<PreparationKill> {
protected:
    static constexpr int Extra = 20000;

    KilledMigration() {
        for (int page = 1; page <= site.pages(); ++page)
            server.handle(site.path(page),
                          [this, body = site.body(page)](const httplib::Request&,
                                                         httplib::Response& response) {
                              waitUntilReleased();
                              response.set_content(body, "text/html");
                          });
        server.handle("/robots.txt", [this](const httplib::Request&, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                ++requests;
            }
            changed.notify_all();
            waitUntilReleased();
            response.status = 404;
        });
    }

    void waitUntilReleased() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return released; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    void hold() {
        std::lock_guard lock(mutex);
        released = false;
        requests = 0;
    }
    // Waits for the run's first request, which it makes once its walk is ready.
    bool firstRequestSeen() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return requests > 0; });
    }
    bool anyRequest() {
        std::lock_guard lock(mutex);
        return requests > 0;
    }

    void makeEarlierFile(const QString& path) const {
        std::vector<LinkRow> links{{site.root(), true, 2, QStringLiteral("2026-12-01 10:00:00")}};
        for (int child : site.children(1))
            links.push_back({server.qurl(site.path(child)), false, 0, NeverSearchedText});
        makeSearchFile(path, links, {{QStringLiteral("spindle"), 10}});
        search::CrawlPolicy policy = search::NewSearchPolicy();
        policy.limit = 12;
        {
            search::SearchFile search;
            search.open(path, store::OpenMode::Write);
            search.setPolicy(policy);
        }
        execSql(path,
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO links (URL, starting, relevance, searched) SELECT "
                    "printf('%2/x/%d.html', i), 0, 0, '1900-01-01 00:00:00' FROM n; "
                    "CREATE TABLE promise (URL TEXT NOT NULL PRIMARY KEY, promise INTEGER NOT "
                    "NULL, found INTEGER NOT NULL, place INTEGER NOT NULL); "
                    "CREATE INDEX promise_order ON promise(promise DESC, place); "
                    "INSERT INTO promise SELECT URL, CASE WHEN rowid <= %3 THEN 200 ELSE 0 END, "
                    "CASE WHEN rowid <= %3 THEN 200 ELSE 0 END, rowid FROM links WHERE rowid > "
                    "1; %4;")
                    .arg(Extra)
                    .arg(server.qurl(""))
                    .arg(links.size())
                    .arg(QString::fromLatin1(store::CreateWalkIndex)));
    }

    LoopbackServer server;
    TreeSite site{server, 3, 4, TreeSite::Layout::InBranches};
    ProgramFolder folder;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = true;
    int requests = 0;
};

TEST_P(KilledMigration, LeavesTheFileSoundAndTheNextRunEndsAsAnUninterruptedOne) {
    const QString earlier = folder.file(QStringLiteral("earlier.mdb"));
    makeEarlierFile(earlier);
    ASSERT_FALSE(QFile::exists(earlier + QStringLiteral("-wal")));
    const std::vector<std::string> before = storedTables(earlier);
    const QString uninterrupted = folder.file(QStringLiteral("uninterrupted.mdb"));
    ASSERT_TRUE(QFile::copy(earlier, uninterrupted));
    const CrawlOutput reference = runCrawl({QStringLiteral("crawl"), uninterrupted});
    ASSERT_EQ(reference.storedVisits(), 12);

    // What readying the walk writes, up to the first request.
    hold();
    const QString measured = folder.file(QStringLiteral("measured.mdb"));
    ASSERT_TRUE(QFile::copy(earlier, measured));
    qint64 ready = 0;
    runCrawl({QStringLiteral("crawl"), measured}, [&](QProcess& process) {
        EXPECT_TRUE(firstRequestSeen());
        ready = walSize(measured);
        ::kill(pid_t(process.processId()), SIGKILL);
    });
    release();
    ASSERT_GT(ready, 0);

    const PreparationKill& point = GetParam();
    const QString file = folder.file(QStringLiteral("killed.mdb"));
    ASSERT_TRUE(QFile::copy(earlier, file));
    hold();
    const qint64 written = std::max<qint64>(1, ready * point.thirds / 3);
    const CrawlOutput killed = runCrawl({QStringLiteral("crawl"), file}, [&](QProcess& process) {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        // Watched until the run has written that much, or (all of it written) has asked for
        // its first page.
        while (walSize(file) < written && !anyRequest() &&
               std::chrono::steady_clock::now() < giveUp && process.state() == QProcess::Running)
            std::this_thread::sleep_for(100us);
        ::kill(pid_t(process.processId()), SIGKILL);
    });
    release();

    ASSERT_TRUE(killed.killed);
    EXPECT_GE(walSize(file), written);
    ASSERT_EQ(integrityCheck(file), QStringLiteral("ok"));
    // No visit is stored before the first request is answered; the file holds what the earlier
    // program left, or that readied in part.
    EXPECT_EQ(stampedIn(file), 1);
    EXPECT_EQ(readLinks(file), readLinks(earlier));
    runCrawl({QStringLiteral("crawl"), file});
    EXPECT_EQ(storedTables(file), storedTables(uninterrupted));
    EXPECT_NE(storedTables(file), before);
}

INSTANTIATE_TEST_SUITE_P(Points, KilledMigration,
                         ::testing::Values(PreparationKill{"AtItsFirstWrite", 0},
                                           PreparationKill{"AThirdThrough", 1},
                                           PreparationKill{"TwoThirdsThrough", 2},
                                           PreparationKill{"ReadyBeforeTheFirstRequest", 3}),
                         [](const ::testing::TestParamInfo<PreparationKill>& info) {
                             return std::string(info.param.name);
                         });

// A new search's save killed at any moment leaves the earlier search of that name or the new
// one, whole, and never a file in between.
TEST(KilledSave, LeavesTheEarlierSearchOrTheNewOneWhole) {
    ProgramFolder folder;
    const QString target = folder.file(QStringLiteral("kept.mdb"));
    const int urls = 3000;
    for (long delayUs : {0L, 1000L, 3000L, 10000L, 30000L, 100000L, 300000L}) {
        SCOPED_TRACE("killed after " + std::to_string(delayUs) + " us");
        makeSearchFile(target, {{QStringLiteral("http://127.0.0.1:9/earlier.html"), true}},
                       {{QStringLiteral("earlier"), 3}});
        const QByteArray earlier = bytesOf(target);
        const CrawlOutput output =
            runCrawl({QStringLiteral("save"), folder.path(), QStringLiteral("kept"),
                      QString::number(urls), QString::number(delayUs)});
        ASSERT_TRUE(output.killed);
        ASSERT_EQ(integrityCheck(target), QStringLiteral("ok"));
        const std::vector<LinkRow> rows = readLinks(target);
        if (rows.size() == 1u) {
            EXPECT_EQ(rows[0].url, QStringLiteral("http://127.0.0.1:9/earlier.html"));
            EXPECT_EQ(bytesOf(target), earlier);
        } else {
            EXPECT_EQ(int(rows.size()), urls);
            EXPECT_EQ(readKeywords(target).size(), 1u);
            EXPECT_EQ(readKeywords(target).front().keyword, QStringLiteral("saved"));
        }
    }
}

} // namespace
} // namespace spindrel::test
