// Ctrl-C while the page in progress is a long one being read: the run ends as Ctrl-C ends it,
// with that page stored whole and no other visited.
#include "crawl/LongRead.h"
#include "search/CrawlPolicy.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/cli/CliProcess.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/support/LoopbackServer.h"

#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace spindrel::test {
namespace {

// Runs the command-line program as a child process against a local server, once for each way of
// reading links, and sends SIGINT when the server has written the last byte of an oversized page.
// The page's content provider sets an atomic flag, the test waits for it, signals the process, and
// then checks the exit code, the summary and the stored rows. The search file and its policy are
// complete before the process starts.
struct LongReadReader {
    const char* name;
    std::optional<search::LinkReading> reading; // none: no policy
    friend void PrintTo(const LongReadReader& c, std::ostream* out) { *out << c.name; }
};

class CliLongReadInterrupt : public ::testing::TestWithParam<LongReadReader> {};

TEST_P(CliLongReadInterrupt, CtrlCOnceThePageIsSentStoresItWholeAndEnds) {
    // Many times the long-page size, so that its reading is still under way when the signal
    // comes: the signal is sent as soon as the server has written the last byte.
    auto page = std::make_shared<std::string>("<p>loom</p>");
    while (page->size() < std::size_t(crawl::LongPageCharacters) * 32)
        page->append("<p>filler <b>text</b> of a long page</p>\n");
    // Both links stand at the very end, so finding them stored proves that the page was read to
    // its last tag.
    page->append("<a href=\"a.html\">a</a><a href=\"b.html\">b</a>");
    // Declared before the server, so it is destroyed after the server whose handler writes to it.
    std::atomic<bool> sent{false};
    LoopbackServer site;
    site.handle("/long.html", [&, page](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            page->size(), "text/html",
            [&, page](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // At most 1 MiB goes out per call, and httplib calls again with the next offset:
                // 2.5 MiB would go as two full pieces and one of half a MiB.
                const std::size_t part = std::min<std::size_t>(length, 1 << 20);
                if (!sink.write(page->data() + offset, part))
                    return false;
                if (offset + part == page->size())
                    sent.store(true);
                return true;
            });
    });
    site.page("/a.html", "<p>loom</p>");
    site.page("/b.html", "<p>loom</p>");
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/long.mdb");
    makeSearchFile(file, {{site.qurl("/long.html"), true}}, {{QStringLiteral("loom"), 5}});
    // Without a reading the file keeps what makeSearchFile stored. The block ends the use of this
    // SearchFile before the child process opens the same file.
    if (GetParam().reading) {
        search::SearchFile search;
        search.open(file, store::OpenMode::Write);
        search::CrawlPolicy policy = search::NewSearchPolicy();
        policy.links = *GetParam().reading;
        search.setPolicy(policy);
    }

    QProcess process;
    prepareCli(process, {QStringLiteral("run"), file});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return sent.load(); }));
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    const CliResult ran = finishCli(process, 60000);
    ASSERT_TRUE(ran.finished);
    EXPECT_FALSE(ran.crashed) << testing::PrintToString(ran);
    // 128 plus 2, the number of SIGINT.
    EXPECT_EQ(ran.exitCode, 130) << testing::PrintToString(ran);
    EXPECT_TRUE(ran.errText().contains(QStringLiteral("1 page, 2 links added")))
        << ran.errText().toStdString();
    EXPECT_TRUE(ran.errText().contains(QStringLiteral("(interrupted)")))
        << ran.errText().toStdString();

    EXPECT_EQ(integrityOf(file), "ok");
    const std::vector<LinkRow> rows = readLinks(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].searched, NeverSearchedText);
    EXPECT_EQ(rows[0].relevance, 1);
    EXPECT_EQ(rows[1], (LinkRow{site.qurl("/a.html"), false, 0, NeverSearchedText}));
    EXPECT_EQ(rows[2], (LinkRow{site.qurl("/b.html"), false, 0, NeverSearchedText}));
    // Not even a fetch ahead may have asked for the linked pages.
    EXPECT_EQ(site.hits("/a.html") + site.hits("/b.html"), 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, CliLongReadInterrupt,
                         ::testing::Values(LongReadReader{"Literal", std::nullopt},
                                           LongReadReader{"Html", search::LinkReading::Html}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
