// The html reader's parse run ahead of the visits on worker threads: a run gives the same lists
// and messages with it as without, reads that the walk no longer wants are dropped, and no
// thread outlives the run.
#include "crawl/LinkReadAhead.h"
#include "crawl/LongRead.h"
#include "tests/crawl/PolicyFixture.h"
#include "tests/support/CountingPump.h"
#include "text/HtmlLinkReader.h"
#include "text/LinkExtraction.h"
#include "text/TagStripping.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

namespace spindrel::test {
namespace {

// The threads that still run in this process. A thread that has been joined may stay listed a
// moment longer, while the system ends it; by then it has let go of the process's memory, which
// a running thread never does: its address space reads as 0 bytes.
std::size_t threadsOfProcess() {
    std::size_t running = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        const std::string text{std::istreambuf_iterator<char>(stat), {}};
        // After the name in brackets (which may hold anything): the state, and 20 fields on, the
        // size of the address space. A thread gone meanwhile has no text.
        const std::size_t nameEnd = text.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream fields(text.substr(nameEnd + 1));
        std::string field;
        for (int i = 0; i <= 20 && fields >> field; ++i) {
        }
        if (fields && field != "0")
            ++running;
    }
    return running;
}

// A run's link rows, without the stamps of its visits.
std::vector<std::pair<QString, int>> linkRows(const QString& file) {
    std::vector<std::pair<QString, int>> rows;
    for (const LinkRow& row : readLinks(file))
        rows.emplace_back(row.url, row.relevance);
    return rows;
}

class LinkReadAheadCrawl : public PolicyCrawl {
protected:
    static constexpr int Pages = 12;

    void TearDown() override { crawl::SetLinkReadAheadForTesting(true); }

    static std::string pagePath(int i) { return "/p" + std::to_string(i) + ".html"; }

    // Pages whose links are written every way the html reader reads them, each with many
    // anchors (so that its visit takes a while, and the next pages arrive and are read ahead),
    // one behind a <base href>, and one nested deep, with a link hidden in a comment.
    void serveSite() {
        std::string start = "<p>amber</p>";
        for (int i = 1; i < Pages; ++i)
            start +=
                "<a class=x href=" + pagePath(i).substr(1) + ">page " + std::to_string(i) + "</a>";
        home.page("/start.html", start);
        for (int i = 1; i < Pages; ++i) {
            std::string body = "<title>p" + std::to_string(i) + "</title><p>amber amber</p>";
            if (i == 3)
                body = "<head><base href=\"/sub/\"></head>" + body;
            if (i == 5) {
                body += "<!-- <a href=\"hidden.html\">in a comment</a> -->";
                for (int d = 0; d < 6000; ++d)
                    body += "<div>";
            }
            for (int k = 0; k < 150; ++k) {
                const int to = (i + k) % Pages;
                body += "<a title='t" + std::to_string(k) + "' href='p" + std::to_string(to) +
                        ".html?x=" + std::to_string(k) + "'>to &amp; " + std::to_string(to) +
                        "</a> ";
            }
            body += "<a href=\"a|b.html\">bar</a><area href=\"area" + std::to_string(i) +
                    ".html\"><a href=\"mailto:x@y\">mail</a>";
            home.page(pagePath(i), body);
            home.page("/sub" + pagePath(i), "<p>amber</p>");
        }
    }

    search::CrawlPolicy html(std::int32_t limit = 100) {
        search::CrawlPolicy policy = scoped(search::ScopeKind::Hosts);
        policy.links = search::LinkReading::Html;
        policy.limit = limit;
        return policy;
    }
};

TEST_F(LinkReadAheadCrawl, ARunReadingAheadStoresAndSaysWhatOneReadingAtEachVisitDoes) {
    serveSite();
    const QString ahead = file;
    makeSearch(html());
    const std::size_t takenBefore = crawl::LinkReadsTakenForTesting();
    PolicyFrontEnd aheadFrontEnd;
    const crawl::RunResult aheadRun = run(aheadFrontEnd);
    const std::vector<QString> aheadMessages = messages();
    // The run did read pages ahead, or the comparison would prove nothing.
    EXPECT_GT(crawl::LinkReadsTakenForTesting(), takenBefore);

    folder.toolkit().clearMessages();
    file = folder.file(QStringLiteral("inline.mdb"));
    makeSearch(html());
    crawl::SetLinkReadAheadForTesting(false);
    const std::size_t takenInline = crawl::LinkReadsTakenForTesting();
    PolicyFrontEnd inlineFrontEnd;
    const crawl::RunResult inlineRun = run(inlineFrontEnd);
    EXPECT_EQ(crawl::LinkReadsTakenForTesting(), takenInline);

    EXPECT_EQ(aheadRun.pages, inlineRun.pages);
    EXPECT_GT(aheadRun.pages, Pages);
    EXPECT_EQ(aheadFrontEnd.visited, inlineFrontEnd.visited);
    EXPECT_EQ(aheadMessages, messages());
    EXPECT_EQ(linkRows(ahead), linkRows(file));
    // The deep page was read as html, as at its visit: its links, and not the one in a comment.
    EXPECT_EQ(
        std::count(aheadMessages.begin(), aheadMessages.end(), home.qurl("/area5.html") + " added"),
        1);
    EXPECT_EQ(std::count(aheadMessages.begin(), aheadMessages.end(),
                         home.qurl("/hidden.html") + " added"),
              0);
}

// The keywords of a search, as many kinds as scoring meets.
struct ReadAheadKeywords {
    const char* what;
    std::vector<KeywordRow> keywords; // in keyword order
};

void PrintTo(const ReadAheadKeywords& c, std::ostream* os) {
    *os << c.what;
}

// A case's name for the test's: its description's letters and digits.
std::string ReadAheadKeywordsName(const ::testing::TestParamInfo<ReadAheadKeywords>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

class LinkReadAheadScoring : public LinkReadAheadCrawl,
                             public ::testing::WithParamInterface<ReadAheadKeywords> {
protected:
    // The search make sets up, run reading pages ahead and then, in inline.mdb, reading each
    // at its visit (file names it afterwards); gives the first run's file.
    QString runAheadThenAtVisits(const std::function<void()>& make, PolicyFrontEnd& ahead,
                                 PolicyFrontEnd& atVisits) {
        const QString aheadFile = file;
        make();
        const std::size_t takenBefore = crawl::LinkReadsTakenForTesting();
        run(ahead);
        // The run did read pages ahead, or the comparison would prove nothing.
        EXPECT_GT(crawl::LinkReadsTakenForTesting(), takenBefore);
        file = folder.file(QStringLiteral("inline.mdb"));
        make();
        crawl::SetLinkReadAheadForTesting(false);
        run(atVisits);
        return aheadFile;
    }

    void makeScoredSearch() {
        makeSearchFile(file, {{home.qurl("/start.html"), true, 0, NeverSearchedText}},
                       GetParam().keywords);
        storePolicy(html());
    }
};

// Each page's relevance, title and keyword counts are the same whether its keywords were
// counted ahead or at its visit.
TEST_P(LinkReadAheadScoring, ARunCountingAheadStoresTheVisitsOneCountingAtEachVisitStores) {
    serveSite();
    PolicyFrontEnd aheadFrontEnd;
    PolicyFrontEnd inlineFrontEnd;
    const QString ahead =
        runAheadThenAtVisits([this] { makeScoredSearch(); }, aheadFrontEnd, inlineFrontEnd);

    const std::vector<VisitRow> aheadVisits = readVisits(ahead);
    const std::vector<VisitRow> inlineVisits = readVisits(file);
    ASSERT_EQ(aheadVisits.size(), inlineVisits.size());
    ASSERT_GT(aheadVisits.size(), std::size_t(Pages));
    for (std::size_t i = 0; i < aheadVisits.size(); ++i) {
        SCOPED_TRACE(inlineVisits[i].url.toStdString());
        EXPECT_EQ(aheadVisits[i].url, inlineVisits[i].url);
        EXPECT_EQ(aheadVisits[i].title, inlineVisits[i].title);
        EXPECT_EQ(aheadVisits[i].hasRelevance, inlineVisits[i].hasRelevance);
        EXPECT_EQ(aheadVisits[i].relevance, inlineVisits[i].relevance);
        EXPECT_EQ(aheadVisits[i].counts, inlineVisits[i].counts);
    }
    EXPECT_EQ(linkRows(ahead), linkRows(file));
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, LinkReadAheadScoring,
    ::testing::Values(
        ReadAheadKeywords{"one keyword", {{QStringLiteral("amber"), 5}}},
        // Counted in their order: a page holds each a different number of times, and their
        // priorities differ.
        ReadAheadKeywords{"several, of different priorities",
                          {{QStringLiteral("p7"), 10},
                           {QStringLiteral("amber"), 1},
                           {QStringLiteral("TO &AMP; 3"), 7},
                           {QStringLiteral("nowhere"), 4}}},
        // No keyword: scoring fails as it does at a visit, and every page still has its links.
        ReadAheadKeywords{"none", {}}),
    ReadAheadKeywordsName);

// Every row of a file's promise table, in rowid order: each link's promise, what pages said of
// it, and its place.
std::vector<std::tuple<QString, std::int64_t, std::int64_t, std::int64_t>>
promiseRows(const QString& path) {
    std::vector<std::tuple<QString, std::int64_t, std::int64_t, std::int64_t>> rows;
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* rawStatement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(),
                                 "SELECT URL, promise, found, place FROM promise ORDER BY rowid",
                                 -1, &rawStatement, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(rawStatement,
                                                                         &sqlite3_finalize);
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        rows.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(
                              sqlite3_column_text(statement.get(), 0))),
                          sqlite3_column_int64(statement.get(), 1),
                          sqlite3_column_int64(statement.get(), 2),
                          sqlite3_column_int64(statement.get(), 3));
    return rows;
}

class LinkReadAheadPromises : public LinkReadAheadScoring {
protected:
    // Pages of different relevance, each with links of its own and links to the others, found
    // again and again, under anchors of many words, none, or an <area>'s.
    void serveWordySite() {
        static const char* const anchors[] = {
            "to &amp; 1", "page", "", "<b>amber</b> way", "TO &amp; 3 and to &amp; 10", "x=7 p7"};
        std::string start = "<p>amber</p>";
        for (int i = 1; i < Pages; ++i)
            start += "<a href=" + pagePath(i).substr(1) + ">page " + std::to_string(i) + "</a>";
        home.page("/start.html", start);
        for (int i = 1; i < Pages; ++i) {
            std::string body = "<p>";
            for (int a = 0; a < i % 4; ++a)
                body += "amber ";
            body += "</p>";
            for (int k = 0; k < 120; ++k) {
                const std::string to = k % 5 == 0
                                           ? pagePath((i + k) % Pages).substr(1)
                                           : "w" + std::to_string(i) + "-" + std::to_string(k) +
                                                 "-x=" + std::to_string(k % 9) + ".html";
                body += k % 7 == 0 ? "<area href='" + to + "'>"
                                   : "<a href='" + to + "'>" + anchors[k % 6] + "</a> ";
            }
            home.page(pagePath(i), body);
        }
    }

    void makeBestFirstSearch() {
        makeSearchFile(file, {{home.qurl("/start.html"), true, 0, NeverSearchedText}},
                       GetParam().keywords);
        search::CrawlPolicy policy = html(40);
        policy.order = search::WalkOrder::BestFirst;
        storePolicy(policy);
    }
};

// Walking best-first, the words of links read ahead with their pages give every link the
// promise its visit gives it, and so the same walk: the same visits in the same order, the
// same promise rows and the same links.
TEST_P(LinkReadAheadPromises,
       ARunReadingLinksWordsAheadWalksAndPromisesAsOneReadingThemAtEachVisit) {
    serveWordySite();
    PolicyFrontEnd aheadFrontEnd;
    PolicyFrontEnd inlineFrontEnd;
    const QString ahead =
        runAheadThenAtVisits([this] { makeBestFirstSearch(); }, aheadFrontEnd, inlineFrontEnd);

    ASSERT_GT(inlineFrontEnd.visited.size(), std::size_t(Pages));
    EXPECT_EQ(aheadFrontEnd.visited, inlineFrontEnd.visited);
    const auto aheadPromises = promiseRows(ahead);
    EXPECT_GT(aheadPromises.size(), 500u);
    EXPECT_EQ(aheadPromises, promiseRows(file));
    EXPECT_EQ(linkRows(ahead), linkRows(file));
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, LinkReadAheadPromises,
    ::testing::Values(
        // In anchors only ("to & 1", "to & 10", "to & 11"), pages of different relevance.
        ReadAheadKeywords{"in anchors",
                          {{QStringLiteral("amber"), 5}, {QStringLiteral("to & 1"), 8}}},
        // In URLs only, and in the start page's anchors ("page 7").
        ReadAheadKeywords{
            "in urls",
            {{QStringLiteral("x=7"), 9}, {QStringLiteral("p7"), 4}, {QStringLiteral("amber"), 2}}},
        // Words that need the plain text, in anchors and URLs, with one found nowhere.
        ReadAheadKeywords{"in both, of different priorities",
                          {{QStringLiteral("TO & 3"), 7},
                           {QStringLiteral("html?x=1"), 6},
                           {QStringLiteral("page"), 3},
                           {QStringLiteral("<b>"), 5},
                           {QStringLiteral("nowhere"), 4}}}),
    ReadAheadKeywordsName);

TEST_F(LinkReadAheadCrawl, ARunThatEndsWithReadsAheadLeavesNoThreadBehind) {
    serveSite();
    struct Case {
        const char* name;
        std::int32_t limit;
        bool cancel;
    };
    // Cancelled after its second visit, or at its page limit with the site's pages still
    // fetched and read ahead of it.
    for (const Case& c : {Case{"cancelled", 100, true}, Case{"at its limit", 3, false}}) {
        SCOPED_TRACE(c.name);
        file = folder.file(QString::fromUtf8(c.name) + QStringLiteral(".mdb"));
        makeSearch(html(c.limit));
        struct Cancelling : PolicyFrontEnd {
            bool cancel = false;
            bool cancelRequested() override { return cancel && outcomes.size() >= 2; }
        } frontEnd;
        frontEnd.cancel = c.cancel;
        const std::size_t threads = threadsOfProcess();
        const crawl::RunResult result = run(frontEnd);
        EXPECT_EQ(threadsOfProcess(), threads);
        EXPECT_EQ(result.pages, c.cancel ? 2 : 3);
        EXPECT_EQ(result.cancelled, c.cancel);
    }
}

class LinkReadAheadReads : public LinkReadAheadCrawl {
protected:
    std::vector<QString> upcoming() const {
        std::vector<QString> urls{home.qurl("/start.html")};
        for (int i = 1; i < 4; ++i)
            urls.push_back(home.qurl(pagePath(i)));
        return urls;
    }

    // Waits until ready pages are read ahead, looking for them as the pumps do.
    static bool waitForReads(crawl::LinkReadAhead& reads, std::size_t ready) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reads.readyForTesting() < ready && std::chrono::steady_clock::now() < until) {
            reads.look();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return reads.readyForTesting() >= ready;
    }

    QString fetched(const QString& url) {
        CountingPump pump;
        fetch::Fetcher::Page page = fetcher.fetchPage(url, pump);
        return std::get<QString>(page.result);
    }
};

TEST_F(LinkReadAheadReads, AVisitTakesTheParseOfItsPageAndListsWhatTheReaderLists) {
    serveSite();
    // Words the pages hold in their text, in their markup only, or not at all.
    const std::vector<QString> keywords{QStringLiteral("amber"), QStringLiteral("TO &"),
                                        QStringLiteral("title"), QStringLiteral("p3")};
    crawl::LinkReadAhead reads(fetcher, keywords, 2);
    fetcher.FetchAhead(upcoming(), crawl::VisitRequestTimeoutSeconds);
    reads.follow(upcoming());
    // The page about to be visited is left to its visit.
    ASSERT_TRUE(waitForReads(reads, 3));
    EXPECT_GT(reads.heldBytesForTesting(), 0u);

    CountingPump pump;
    for (const int page : {1, 3}) {
        const QString url = home.qurl(pagePath(page));
        const QString text = fetched(url);
        const std::optional<crawl::PageReadAhead> taken = reads.take(url, text, pump);
        ASSERT_TRUE(taken);
        CountingPump inline_;
        const text::LinkList read = text::ListHtmlLinks(text, text::MakeBaseURL(url), inline_);
        EXPECT_GT(read.size(), 100u);
        EXPECT_EQ(taken->links.joined, read.joined);
        EXPECT_EQ(taken->links.ends, read.ends);
        EXPECT_EQ(taken->links.anchors, read.anchors);
        // The keywords are counted as the visit counts them, in their order.
        ASSERT_TRUE(taken->counts);
        EXPECT_EQ(*taken->counts, text::CountKeywords(text, keywords));
        // Taken once: the page is read ahead no more.
        EXPECT_FALSE(reads.take(url, text, pump));
    }

    // A text other than the one read ahead is read at its visit.
    const QString other = home.qurl(pagePath(2));
    EXPECT_FALSE(reads.take(other, fetched(other) + QStringLiteral(" "), pump));
    EXPECT_EQ(reads.readyForTesting(), 0u);
    EXPECT_EQ(reads.heldBytesForTesting(), 0u);
}

// A pump that clears the reads the first time, as a cancel noticed there does, and lets a read
// held until then go on.
class ClearingPump : public ui::EventPump {
public:
    explicit ClearingPump(crawl::LinkReadAhead& reads) : reads_(reads) {}
    void pumpEvents() override {
        if (pumped())
            return;
        reads_.clear();
        std::lock_guard lock(mutex_);
        pumped_ = true;
        changed_.notify_all();
    }
    bool pumped() {
        std::lock_guard lock(mutex_);
        return pumped_;
    }
    // On the reading thread: true when the pump came while the read was held.
    bool waitForPump() {
        std::unique_lock lock(mutex_);
        // A safety net only: the visit waiting for the read pumps at once.
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return pumped_; });
        return pumped_;
    }

private:
    crawl::LinkReadAhead& reads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pumped_ = false;
};

TEST_F(LinkReadAheadReads, AVisitWaitingForItsLongPagesReadPumpsAndACancelThereKeepsTheRead) {
    std::string big = "<p>amber</p>";
    while (big.size() < std::size_t(crawl::LongPageCharacters) + 1000)
        big += "<p>amber <a href=\"x.html\">x</a></p>";
    home.page(pagePath(1), big);
    home.page("/start.html", "<p>amber</p>");
    const std::vector<QString> walk{home.qurl("/start.html"), home.qurl(pagePath(1))};
    crawl::LinkReadAhead reads(fetcher, {}, 1);
    ClearingPump pump(reads);
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;
    bool pumpedWhileHeld = false;
    crawl::SetLongReadHookForTesting([&] {
        {
            std::lock_guard lock(mutex);
            begun = true;
        }
        changed.notify_all();
        pumpedWhileHeld = pump.waitForPump();
    });
    fetcher.FetchAhead(walk, crawl::VisitRequestTimeoutSeconds);
    reads.follow(walk);
    // Until the page has arrived and its read has begun, looking for it as the pumps do.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, std::chrono::milliseconds(2), [&] { return begun; }) ||
            std::chrono::steady_clock::now() > until)
            break;
        lock.unlock();
        reads.look();
    }
    const QString text = fetched(walk[1]);
    const std::optional<crawl::PageReadAhead> taken = reads.take(walk[1], text, pump);
    crawl::SetLongReadHookForTesting({});

    EXPECT_TRUE(pumpedWhileHeld);
    ASSERT_TRUE(taken);
    CountingPump inline_;
    EXPECT_EQ(taken->links.joined,
              text::ListHtmlLinks(text, text::MakeBaseURL(walk[1]), inline_).joined);
    EXPECT_EQ(reads.readyForTesting(), 0u);
    EXPECT_EQ(reads.heldBytesForTesting(), 0u);
}

// Walking best-first the links ahead change at every visit: a page read for a link that fell
// out of them is kept for the link's return or its visit, and a clear still drops it.
TEST_F(LinkReadAheadReads, ReadsOfPagesThatFallOutOfTheWalkAreKeptForTheirVisit) {
    serveSite();
    crawl::LinkReadAhead reads(fetcher, {}, 2);
    fetcher.FetchAhead(upcoming(), crawl::VisitRequestTimeoutSeconds);
    reads.follow(upcoming());
    ASSERT_TRUE(waitForReads(reads, 3));
    // The walk now goes elsewhere: only the first two links are still ahead of it.
    std::vector<QString> fewer = upcoming();
    fewer.resize(2);
    fetcher.FetchAhead(fewer, crawl::VisitRequestTimeoutSeconds);
    reads.follow(fewer);
    EXPECT_EQ(reads.readyForTesting(), 3u);
    // Back in the walk, and visited: the page is not read again.
    reads.follow(upcoming());
    EXPECT_EQ(reads.readyForTesting(), 3u);
    reads.follow(fewer);
    CountingPump pump;
    const QString gone = upcoming().back();
    const QString text = fetched(gone);
    const std::optional<crawl::PageReadAhead> taken = reads.take(gone, text, pump);
    ASSERT_TRUE(taken);
    CountingPump inline_;
    EXPECT_EQ(taken->links.joined,
              text::ListHtmlLinks(text, text::MakeBaseURL(gone), inline_).joined);
    EXPECT_EQ(reads.readyForTesting(), 2u);
    reads.clear();
    EXPECT_EQ(reads.readyForTesting(), 0u);
    EXPECT_EQ(reads.heldBytesForTesting(), 0u);
}

TEST_F(LinkReadAheadReads, ReadsUnderWayOrWaitingEndWithTheirObject) {
    // Large pages, so that most reads still wait or are under way when the object goes.
    std::string big;
    while (big.size() < 400'000)
        big += "<p>amber <a href=\"x.html\">x</a></p>";
    for (int i = 1; i < 4; ++i)
        home.page(pagePath(i), big + std::to_string(i));
    home.page("/start.html", "<p>amber</p>");
    const std::size_t threads = threadsOfProcess();
    {
        crawl::LinkReadAhead reads(fetcher, {}, 1);
        fetcher.FetchAhead(upcoming(), crawl::VisitRequestTimeoutSeconds);
        reads.follow(upcoming());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Until every page has arrived and is queued or read.
        for (int i = 1; i < 4 && std::chrono::steady_clock::now() < until;) {
            reads.look();
            const auto arrived = fetcher.TextsFetchedAhead();
            if (std::any_of(arrived.begin(), arrived.end(),
                            [&](const auto& page) { return page.first == home.qurl(pagePath(i)); }))
                ++i;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reads.look();
        EXPECT_GT(threadsOfProcess(), threads);
    }
    EXPECT_EQ(threadsOfProcess(), threads);
    fetcher.AbandonAhead();
}

} // namespace
} // namespace spindrel::test
