// A standard output that cannot take what the program writes: full, or not ready.
#include "tests/cli/CliProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SearchFile.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace spindrel::test {
namespace {

// A first page with more link lines than a buffer of standard output holds, each link to a
// page that links on, so that a run that went on would visit many pages.
class ManyLinks : public ::testing::Test {
protected:
    static constexpr int Links = 3000;

    void SetUp() override {
        std::string index = "loom";
        for (int i = 0; i < Links; ++i) {
            const std::string page = "/a-page-with-a-name-long-enough-" + std::to_string(i);
            index += " <a href=\"" + page + ".html\">n</a>";
            server.page(page + ".html", "loom <a href=\"" + page + "-next.html\">n</a>");
        }
        server.page("/index.html", index);
        file = dir.path() + QStringLiteral("/s.mdb");
        makeSearchFile(file, {{server.qurl("/index.html"), true}}, {{QStringLiteral("loom"), 5}});
    }

    LoopbackServer server;
    QTemporaryDir dir;
    QString file;
};

// Standard output as the program gets it: a full disk, or a pipe whose reader has gone.
struct BrokenOutput {
    const char* name;
    const char* cause; // as the program names it
    bool fullDevice;   // /dev/full; otherwise a pipe without a reader
    friend void PrintTo(const BrokenOutput& c, std::ostream* out) { *out << c.name; }
};

class CliBrokenOutput : public ManyLinks, public ::testing::WithParamInterface<BrokenOutput> {};

TEST_P(CliBrokenOutput, StopsTheRunAfterThePageInProgressStoredWhole) {
    QProcess process;
    prepareCli(process, {QStringLiteral("run"), file});
    int ends[2] = {-1, -1};
    if (GetParam().fullDevice) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    } else {
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const int writeEnd = ends[1];
        process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    }
    process.start();
    if (ends[1] >= 0)
        ::close(ends[1]);
    const CliResult ran = finishCli(process);
    EXPECT_FALSE(ran.crashed) << testing::PrintToString(ran);
    EXPECT_EQ(ran.exitCode, 1) << testing::PrintToString(ran);
    const QString err = ran.errText();
    const QString cause =
        QStringLiteral("cannot write to standard output: ") + QString::fromUtf8(GetParam().cause);
    EXPECT_EQ(err.count(cause), 1) << err.toStdString();
    const QRegularExpression summary(
        QStringLiteral("^spindrel-cli: 1 page, 3000 links added, 0 duplicates, 0 failed fetches, "
                       "[0-9]+\\.[0-9]{2} s; stopped: ") +
        QRegularExpression::escape(cause) + QStringLiteral("\\n$"));
    EXPECT_TRUE(summary.match(err).hasMatch()) << err.toStdString();

    // The first write failed within the first page; that page is stored with every link.
    EXPECT_EQ(integrityCheck(file), "ok");
    const std::vector<LinkRow> rows = readLinks(file);
    ASSERT_EQ(rows.size(), std::size_t(1 + Links));
    EXPECT_NE(rows[0].searched, NeverSearchedText);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].searched, NeverSearchedText) << rows[i].url.toStdString();
    EXPECT_EQ(rows.back().url, server.qurl("/a-page-with-a-name-long-enough-" +
                                           std::to_string(Links - 1) + ".html"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, CliBrokenOutput,
                         ::testing::Values(BrokenOutput{"FullDisk", "No space left on device",
                                                        true},
                                           BrokenOutput{"ReaderGone", "Broken pipe", false}),
                         [](const ::testing::TestParamInfo<BrokenOutput>& info) {
                             return std::string(info.param.name);
                         });

TEST(CliOutput, AnOutputNotReadyIsWaitedForAndGetsEveryLine) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/s.mdb");
    makeSearchFile(file, {}, {{QStringLiteral("loom"), 5}});
    std::vector<LinkRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back({QStringLiteral("http://127.0.0.1:9/page-%1.html").arg(i), false, 1 + i % 9,
                        QStringLiteral("2024-05-01 10:00:00")});
    addLinks(file, rows);
    const CliResult reference = runCli({QStringLiteral("report"), file});
    ASSERT_EQ(reference.exitCode, 0) << testing::PrintToString(reference);
    ASSERT_GT(reference.out.size(), 4 * 65536) << "more than a pipe holds";

    // A pipe of our own, non-blocking at the program's end, read only once it is full.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    QProcess process;
    prepareCli(process, {QStringLiteral("report"), file});
    const int writeEnd = ends[1];
    process.setChildProcessModifier([writeEnd] {
        ::dup2(writeEnd, STDOUT_FILENO);
        ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    });
    process.start();
    ::close(ends[1]);
    QThread::msleep(300);
    QByteArray out;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) != 0) {
        if (n > 0)
            out.append(buffer, n);
        else if (errno != EINTR)
            break;
        // Slowly, so that the program finds the pipe full again and again.
        QThread::msleep(1);
    }
    ::close(ends[0]);
    const CliResult report = finishCli(process);
    EXPECT_EQ(report.exitCode, 0) << testing::PrintToString(report);
    EXPECT_TRUE(report.err.isEmpty()) << report.err.toStdString();
    EXPECT_EQ(out, reference.out);
}

} // namespace
} // namespace spindrel::test
