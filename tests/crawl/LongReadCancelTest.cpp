// A long page is read while the window is served: Cancel Search clicked while its reading is
// held is handled during the reading, and the run then ends as a cancel ends it, with the page
// stored whole.
#include "crawl/CrawlEngine.h"
#include "crawl/PageVisit.h"
#include "search/CrawlPolicy.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/crawl/CrawlFixture.h"
#include "tests/support/LoopbackServer.h"
#include "toolkit/WorkBesidePump.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>

namespace spindrel::test {
namespace {

struct LongReadCase {
    const char* name;
    std::optional<search::LinkReading> reading; // none: no policy, as New Search leaves it
    int heldRead; // which of the visit's long reads is held, from 0, in the order they begin
    friend void PrintTo(const LongReadCase& c, std::ostream* out) { *out << c.name; }
};

class LongReadCancel : public CrawlFixture, public ::testing::WithParamInterface<LongReadCase> {
protected:
    ~LongReadCancel() override {
        crawl::SetLongReadHookForTesting({});
        ui::SetBesidePumpHookForTesting({});
    }

    // Holds the reading until the click has been handled; true when it was, while held.
    bool holdUntilClickHandled() {
        QMetaObject::invokeMethod(window.cancelSearchButton, "click", Qt::QueuedConnection);
        std::unique_lock lock(mutex_);
        // A safety net only: the window handles the click at its next pump.
        clickChanged_.wait_for(lock, std::chrono::seconds(30), [&] { return clickHandled_; });
        return clickHandled_;
    }

    void noteClick() {
        std::lock_guard lock(mutex_);
        clickHandled_ = true;
        clickChanged_.notify_all();
    }

    LoopbackServer server;

private:
    std::mutex mutex_;
    std::condition_variable clickChanged_;
    bool clickHandled_ = false;
};

TEST_P(LongReadCancel, TheClickIsHandledDuringTheReadAndTheRunEndsAfterThePage) {
    const LongReadCase& c = GetParam();
    std::string page = "<p>amber</p>";
    while (page.size() < std::size_t(crawl::LongPageCharacters) + 1000)
        page += "<p>filler text of a long page</p>\n";
    page += "<a href=\"a.html\">a</a><a href=\"b.html\">b</a>";
    server.page("/long.html", page);
    server.page("/a.html", "<p>amber</p>");
    server.page("/b.html", "<p>amber</p>");
    load({{server.qurl("/long.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("amber"), 5}});
    if (c.reading) {
        search::SearchFile search;
        search.open(file, store::OpenMode::Write);
        search::CrawlPolicy policy;
        policy.links = *c.reading;
        search.setPolicy(policy);
    }

    QObject::connect(window.cancelSearchButton, &QPushButton::clicked, [&] { noteClick(); });
    std::atomic<int> reads{0};
    std::atomic<bool> handledWhileHeld{false};
    crawl::SetLongReadHookForTesting([&] {
        if (reads++ == c.heldRead)
            handledWhileHeld = holdUntilClickHandled();
    });

    run();

    EXPECT_GT(reads.load(), c.heldRead);
    EXPECT_TRUE(handledWhileHeld.load());
    EXPECT_FALSE(window.CancelFlag);
    // The page was stored whole, with both its links, and the run ended after it.
    const std::vector<LinkRow> rows = readLinks(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].searched, NeverSearchedText);
    EXPECT_EQ(rows[0].relevance, 1);
    EXPECT_EQ(rows[1], (LinkRow{server.qurl("/a.html"), false, 0, NeverSearchedText}));
    EXPECT_EQ(rows[2], (LinkRow{server.qurl("/b.html"), false, 0, NeverSearchedText}));
    std::vector<QString> texts;
    for (const ui::RecordedMessage& message : folder.toolkit().messages())
        texts.push_back(message.text);
    EXPECT_EQ(texts, (std::vector<QString>{server.qurl("/a.html") + " added",
                                           server.qurl("/b.html") + " added",
                                           QStringLiteral("Done - display report?")}));
    const std::vector<VisitRow> visits = readVisits(file);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].outcome, QStringLiteral("scored"));
    EXPECT_EQ(visits[0].counts, QStringLiteral("amber=1"));
    EXPECT_EQ(server.hits("/a.html") + server.hits("/b.html"), 0);
}

// A page of many links, itself short: only storing its links takes long.
TEST_F(LongReadCancel, TheClickIsHandledWhileAVisitOfManyLinksIsCommitted) {
    constexpr int Links = crawl::ManyLinksAdded + 100;
    const auto name = [](int i) {
        std::string digits;
        for (; i > 0 || digits.empty(); i /= 36)
            digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36]);
        return digits;
    };
    std::string page = "<p>amber</p>";
    for (int i = 0; i < Links; ++i)
        page += "<a href=\"" + name(i) + "\">";
    ASSERT_LT(page.size(), std::size_t(crawl::LongPageCharacters));
    server.page("/many.html", page);
    load({{server.qurl("/many.html"), true, 0, NeverSearchedText}}, {{QStringLiteral("amber"), 5}});

    QObject::connect(window.cancelSearchButton, &QPushButton::clicked, [&] { noteClick(); });
    std::atomic<int> works{0};
    std::atomic<bool> handledWhileHeld{false};
    ui::SetBesidePumpHookForTesting([&] {
        if (works++ == 0)
            handledWhileHeld = holdUntilClickHandled();
    });

    run();

    EXPECT_EQ(works.load(), 1);
    EXPECT_TRUE(handledWhileHeld.load());
    const std::vector<LinkRow> rows = readLinks(file);
    ASSERT_EQ(rows.size(), std::size_t(Links) + 1);
    EXPECT_NE(rows[0].searched, NeverSearchedText);
    EXPECT_EQ(rows.back(),
              (LinkRow{server.qurl("/" + name(Links - 1)), false, 0, NeverSearchedText}));
    EXPECT_EQ(folder.toolkit().messages().size(), std::size_t(Links) + 1);
    EXPECT_EQ(folder.toolkit().messages().back().text, QStringLiteral("Done - display report?"));
    EXPECT_EQ(readVisits(file).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, LongReadCancel,
    ::testing::Values(LongReadCase{"Literal", std::nullopt, 0},
                      LongReadCase{"HtmlFirstRead", search::LinkReading::Html, 0},
                      LongReadCase{"HtmlSecondRead", search::LinkReading::Html, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
