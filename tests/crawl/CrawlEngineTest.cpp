// The crawl run's own rules, through a front end that records what the run tells it: when a
// cancel ends the run, and how many pages a run visits.
#include "crawl/CrawlEngine.h"
#include "fetch/Fetcher.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

// Records every call of the run, and asks for a cancel once wantCancel says so.
class RecordingFrontEnd : public crawl::RunFrontEnd {
public:
    std::vector<std::string> calls;
    std::vector<QString> visited;
    std::vector<std::int32_t> pageCounts;
    std::vector<crawl::VisitOutcome> outcomes;
    std::function<bool()> wantCancel = [] { return false; };
    bool cancel = false;

    void runStarting() override { calls.push_back("runStarting"); }
    void visitStarting(const QString& url) override {
        calls.push_back("visitStarting");
        visited.push_back(url);
    }
    void pageVisited(std::int32_t pageCount, const crawl::VisitOutcome& outcome) override {
        calls.push_back("pageVisited");
        pageCounts.push_back(pageCount);
        outcomes.push_back(outcome);
    }
    bool cancelRequested() override {
        cancel = cancel || wantCancel();
        return cancel;
    }
    void runEnding() override { calls.push_back("runEnding"); }
};

class CrawlEngine : public ::testing::Test {
protected:
    ProgramFolder folder;
    LoopbackServer server;
    fetch::Fetcher fetcher;
    QString file = folder.file(QStringLiteral("engine.mdb"));

    crawl::RunResult run(RecordingFrontEnd& frontEnd) {
        return crawl::RunCrawl(file, frontEnd, fetcher, folder.toolkit());
    }

    // A page that holds the keyword once and links to the given pages of the server.
    void linkingPage(const std::string& path, const std::vector<std::string>& targets) {
        std::string body = "<p>amber</p>";
        for (const std::string& target : targets)
            body += "<a href=\"" + target + "\">x</a>";
        server.page(path, body);
    }

    int stampedCount() {
        int count = 0;
        for (const LinkRow& row : readLinks(file))
            count += row.searched != NeverSearchedText;
        return count;
    }

    // URLs that no server answers: nothing listens on this loopback port.
    static std::vector<LinkRow> deadLinks(int count) {
        std::vector<LinkRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({QStringLiteral("http://127.0.0.1:9/page%1.html").arg(i), i == 0, 0,
                            NeverSearchedText});
        return rows;
    }
};

TEST_F(CrawlEngine, ACancelAskedDuringAVisitEndsTheRunAfterThatPageStoredWhole) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal + std::string here.
    const auto named = [](const char* stem, int n) {
        std::string name = stem;
        name += std::to_string(n);
        name += ".html";
        return name;
    };
    for (int i = 0; i < 6; ++i)
        linkingPage(named("/p", i), {named("p", i + 1), named("extra", i)});
    makeSearchFile(file, {{server.qurl("/p0.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    RecordingFrontEnd frontEnd;
    // Asked for at the first link message of the second page, and read from then on at every
    // pump and at the end of every step.
    int messages = 0;
    folder.toolkit().onMessage([&](const ui::RecordedMessage&) {
        if (++messages == 3)
            frontEnd.cancel = true;
    });

    const crawl::RunResult result = run(frontEnd);

    EXPECT_TRUE(result.failure.isEmpty());
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(frontEnd.visited,
              (std::vector<QString>{server.qurl("/p0.html"), server.qurl("/p1.html")}));
    // The second page is stored whole: its stamp, its relevance and both its links.
    const std::vector<LinkRow> rows = readLinks(file);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].url, server.qurl("/extra0.html"));
    EXPECT_NE(rows[1].searched, NeverSearchedText);
    EXPECT_EQ(rows[1].relevance, 1);
    EXPECT_EQ(rows[3].url, server.qurl("/p2.html"));
    EXPECT_EQ(rows[4].url, server.qurl("/extra1.html"));
    EXPECT_EQ(stampedCount(), 2);
    EXPECT_EQ(messages, 4);
    ASSERT_EQ(frontEnd.outcomes.size(), 2u);
    EXPECT_EQ(frontEnd.outcomes[1].linksAdded, 2);
    EXPECT_EQ(frontEnd.calls.back(), "runEnding");
}

TEST_F(CrawlEngine, ACancelReadAtTheEndOfEachStepEndsTheRunAfterThatPage) {
    struct Case {
        int cancelAfter; // pages visited when the cancel is first read as true
    };
    for (const Case c : {Case{1}, Case{3}, Case{7}}) {
        SCOPED_TRACE(c.cancelAfter);
        makeSearchFile(file, deadLinks(10), {{QStringLiteral("amber"), 5}});
        RecordingFrontEnd frontEnd;
        frontEnd.wantCancel = [&] {
            return !frontEnd.pageCounts.empty() && frontEnd.pageCounts.back() == c.cancelAfter;
        };

        const crawl::RunResult result = run(frontEnd);

        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.pages, c.cancelAfter);
        EXPECT_EQ(stampedCount(), c.cancelAfter);
        EXPECT_EQ(frontEnd.pageCounts.back(), c.cancelAfter);
        ASSERT_FALSE(frontEnd.outcomes.empty());
        EXPECT_FALSE(frontEnd.outcomes.back().fetched);
    }
}

TEST_F(CrawlEngine, ARunEndsAfterThe1001stPageAndASecondRunGoesOn) {
    makeSearchFile(file, deadLinks(1100), {{QStringLiteral("amber"), 5}});
    folder.toolkit().setRecording(false);

    RecordingFrontEnd first;
    const crawl::RunResult ended = run(first);
    EXPECT_FALSE(ended.cancelled);
    EXPECT_EQ(ended.pages, crawl::PageLimit + 1);
    EXPECT_EQ(first.pageCounts.size(), std::size_t(crawl::PageLimit + 1));
    EXPECT_EQ(first.pageCounts.back(), crawl::PageLimit + 1);
    EXPECT_EQ(stampedCount(), 1001);

    RecordingFrontEnd second;
    const crawl::RunResult rest = run(second);
    EXPECT_FALSE(rest.cancelled);
    EXPECT_EQ(rest.pages, 99);
    EXPECT_EQ(stampedCount(), 1100);
    // The second run takes up where the first one stopped.
    ASSERT_FALSE(second.visited.empty());
    EXPECT_EQ(second.visited.front(), QStringLiteral("http://127.0.0.1:9/page1001.html"));
}

TEST_F(CrawlEngine, TellsTheFrontEndEachVisitBetweenTheStartAndTheEndOfTheRun) {
    makeSearchFile(file, deadLinks(2), {{QStringLiteral("amber"), 5}});
    RecordingFrontEnd frontEnd;
    run(frontEnd);
    EXPECT_EQ(frontEnd.calls,
              (std::vector<std::string>{"runStarting", "visitStarting", "pageVisited",
                                        "visitStarting", "pageVisited", "runEnding"}));
    EXPECT_EQ(frontEnd.pageCounts, (std::vector<std::int32_t>{1, 2}));
}

} // namespace
} // namespace spindrel::test
