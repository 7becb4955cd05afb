// spindrel-cli run and report on files that are not searches, and what standard error shows.
#include "tests/cli/CliProcess.h"
#include "tests/cli/PseudoTerminal.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/windows/DefineFixture.h"
#include "windows/MainWindow.h"
#include "windows/ReportWindow.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

namespace spindrel::test {
namespace {

// --- files that are not searches ------------------------------------------------------------

struct NotASearch {
    // Becomes the end of the test's name through caseName, so two cases must still differ once
    // spaces and punctuation are dropped.
    const char* name;
    // Puts the thing to be refused at the path, or does nothing, as the Missing case does.
    std::function<void(const QString& path)> make;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const NotASearch& c, std::ostream* out) { *out << c.name; }
};

// A failed ASSERT leaves only this function, and the caller goes on. The QFile closes on return,
// so the bytes are written out before the program or a window opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each case runs the command and then the matching window on one path, and compares their words.
// The expected message is taken from the window and never spelled out here, so a change of wording
// has to reach both.
class CliNotASearch : public ::testing::TestWithParam<NotASearch> {
protected:
    // The order matters: the path is needed by make, and the snapshot has to be taken after it, so
    // that it holds the case as made and before the program has seen it.
    void SetUp() override {
        path = folder.file(QStringLiteral("bad.mdb"));
        GetParam().make(path);
        before = now();
    }
    // What the path holds, looked at without opening anything but a regular file.
    QByteArray now() const {
        // isFile follows symbolic links, so a link to a regular file passes it and needs the
        // second check. Opening other kinds could hang the test: reading a FIFO that has no writer
        // waits for one.
        return describeWithoutOpening(path).toUtf8() + ' ' +
               (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() ? bytesOf(path)
                                                                         : QByteArray());
    }

    // What the windows show for this file: Run Search's message, and the report's.
    QString windowRunMessage() {
        // The answers are queued before the clicks that use them. The file is chosen through the
        // open button first, since Run Search works on the search the window has open.
        MainWindow window;
        folder.toolkit().answerOpenFile(path);
        window.openSearchButton->click();
        folder.toolkit().answerMessage(ui::MessageAnswer::Ok);
        folder.toolkit().answerMessage(ui::MessageAnswer::No);
        window.runSearchButton->click();
        const auto& messages = folder.toolkit().messages();
        // Only the first message counts, even if a second one was answered. With no message the
        // result is an empty string, which fails the caller's prefix check, where front() on an
        // empty list would be undefined.
        return messages.empty() ? QString() : messages.front().text;
    }
    QString windowReportMessage() {
        // Messages collect in the toolkit, so old ones are dropped to make front() the report's
        // own. Nothing is clicked here: the message has to come while the window is constructed.
        folder.toolkit().clearMessages();
        ReportWindow report(path);
        const auto& messages = folder.toolkit().messages();
        return messages.empty() ? QString() : messages.front().text;
    }

    ProgramFolder folder;
    QString path;
    // The state right after make. Both tests compare it with now() at their end, when the command
    // and the window have both had the file.
    QByteArray before;
};

TEST_P(CliNotASearch, RunSaysWhyAsTheWindowDoesAndLeavesTheFile) {
    const CliResult ran = runCli({QStringLiteral("run"), path});
    const QString shown = windowRunMessage();
    ASSERT_TRUE(shown.startsWith(QStringLiteral("Run search: "))) << shown.toStdString();
    EXPECT_EQ(ran.exitCode, 1) << testing::PrintToString(ran);
    EXPECT_EQ(ran.outLines(), std::vector<QString>{shown});
    // Standard error has the reason without the window's title: the first 12 characters, "Run
    // search: ", are cut off before the search.
    EXPECT_TRUE(ran.errText().contains(shown.mid(int(qstrlen("Run search: ")))))
        << ran.errText().toStdString();
    EXPECT_EQ(now(), before);
}

TEST_P(CliNotASearch, ReportSaysWhyAsTheWindowDoesAndLeavesTheFile) {
    // Asks for csv to show that a failure is told as the plain message whatever the format: the
    // whole of standard output has to be that one line, with no csv header before it.
    const CliResult report =
        runCli({QStringLiteral("report"), path, QStringLiteral("--format"), QStringLiteral("csv")});
    const QString shown = windowReportMessage();
    ASSERT_TRUE(shown.startsWith(QStringLiteral("Report: "))) << shown.toStdString();
    EXPECT_EQ(report.exitCode, 1) << testing::PrintToString(report);
    EXPECT_EQ(report.outLines(), std::vector<QString>{shown});
    EXPECT_TRUE(report.errText().contains(shown.mid(int(qstrlen("Report: ")))))
        << report.errText().toStdString();
    EXPECT_EQ(now(), before);
}

// Files that are no search, and paths that are no regular file at all.
std::vector<NotASearch> notASearch() {
    std::vector<NotASearch> cases{
        {"Missing", [](const QString&) {}},
        {"Empty", [](const QString& path) { writeFile(path, {}); }},
        {"Text",
         [](const QString& path) {
             // 31 bytes 50 times make 1550, more than the 100-byte header of an SQLite database,
             // so the file is refused for what it holds and not for being short.
             writeFile(path, QByteArray("These are notes, not a search.\n").repeated(50));
         }},
        {"OtherTables", [](const QString& path) {
             // Still a valid database, but without the links table, so a check of the file format
             // alone would let it through.
             makeSearchFile(path, {}, {});
             execSql(path, QStringLiteral("DROP TABLE links; CREATE TABLE notes (x);"));
         }}};
    for (const NonRegularFile& special : nonRegularFiles())
        cases.push_back({special.name, special.make});
    return cases;
}

// "device link" gives DeviceLink.
std::string caseName(const char* name) {
    // GoogleTest takes only letters, digits and underscores in a case name. Starting with upper
    // set makes the first letter a capital; later letters are copied as they are, so "OtherTables"
    // comes out unchanged.
    std::string out;
    bool upper = true;
    for (const char* c = name; *c; ++c) {
        // The cast is needed because isalnum and toupper are undefined for negative values, which
        // a plain char can hold for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            upper = true;
            continue;
        }
        out += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Files, CliNotASearch, ::testing::ValuesIn(notASearch()),
                         [](const ::testing::TestParamInfo<NotASearch>& info) {
                             return caseName(info.param.name);
                         });

// --- standard error -------------------------------------------------------------------------

// index -> a, b, missing (404), a again; a -> index, b; b has no links.
class CliRunOutput : public ::testing::Test {
protected:
    void SetUp() override {
        site.page("/index.html", "<a href=\"a.html\">a</a><a href=\"b.html\">b</a>"
                                 "<a href=\"missing.html\">m</a><a href=\"a.html\">a</a>");
        site.page("/a.html", "loom <a href=\"index.html\">i</a><a href=\"b.html\">b</a>");
        site.page("/b.html", "loom loom");
        file = dir.path() + QStringLiteral("/s.mdb");
        makeSearchFile(file, {{site.qurl("/index.html"), true}}, {{QStringLiteral("loom"), 5}});
    }

    LoopbackServer site;
    QTemporaryDir dir;
    QString file;
};

TEST_F(CliRunOutput, WithoutATerminalStandardErrorHoldsOnlyTheSummaryLine) {
    const CliResult ran = runCli({QStringLiteral("run"), file});
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    // A carriage return or an escape would mean that the progress line was drawn into a pipe or a
    // file.
    EXPECT_FALSE(ran.err.contains('\r') || ran.err.contains('\033')) << ran.err.toStdString();
    EXPECT_FALSE(ran.out.contains('\r') || ran.out.contains('\033')) << ran.out.toStdString();
    // The six links found are a, b, missing and a on the index, then index and b on a.html. The
    // first three are new; the second a, the index and the second b are duplicates. The missing
    // page counts among the 4 pages as well as being the failed fetch. The anchor at the start
    // makes any earlier output on standard error fail the match.
    static const QRegularExpression summary(QStringLiteral(
        "^spindrel-cli: 4 pages, 3 links added, 3 duplicates, 1 failed fetch \\(1 status 404\\), "
        "[0-9]+\\.[0-9]{2} s\\n$"));
    EXPECT_TRUE(summary.match(ran.errText()).hasMatch()) << ran.errText().toStdString();
    // One line for each link found, duplicates included: 3 added and 3 repeated.
    EXPECT_EQ(ran.outLines().size(), 6u);
}

TEST(CliProgress, OnATerminalOneLineIsRedrawnInPlaceAtMostTenTimesASecond) {
    // 120 pages of 3 links each, every one a little slow, so that a line per page or per link
    // would be drawn hundreds of times. Their long names make every line wider than the
    // terminal.
    LoopbackServer site;
    constexpr int Pages = 120;
    const auto name = [](int page) {
        return "/a-page-with-a-long-name-to-be-cut-at-the-edge-" + std::to_string(page) + ".html";
    };
    for (int i = 0; i < Pages; ++i) {
        std::string body = "loom";
        // Each page links to the next three, so page 119 is at least 40 links away from page 0.
        // That makes 41 fetches one after another, or about 200 ms at 5 ms each, even if pages
        // were fetched side by side.
        for (int next = i + 1; next <= i + 3 && next < Pages; ++next)
            body += " <a href=\"" + name(next) + "\">n</a>";
        // The body is captured by value, because the handler runs long after this turn of the loop
        // has ended.
        site.handle(name(i), [body](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            response.set_content(body, "text/html");
        });
    }
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/s.mdb");
    makeSearchFile(file, {{site.qurl(name(0)), true}}, {{QStringLiteral("loom"), 5}});

    constexpr unsigned short Columns = 100;
    PseudoTerminal terminal(Columns);
    ASSERT_TRUE(terminal.isOpen());
    qint64 elapsedMs = 0;
    const CliResult ran =
        terminal.runCli({QStringLiteral("run"), file}, PseudoTerminal::ErrorOnly, &elapsedMs);
    ASSERT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);

    // Standard output is a pipe here: the link lines, with no terminal codes.
    EXPECT_FALSE(ran.out.contains('\033'));
    // Pages 117, 118 and 119 have 2, 1 and 0 links, which is 6 short of three each: 360 - 6 = 354
    // lines.
    EXPECT_EQ(ran.outLines().size(), std::size_t(3 * Pages - 6));

    // Back to the first column, then erase to the end of the line. Without the erase, a shorter
    // line would leave the tail of a longer one standing.
    const QByteArray erase = "\r\033[K";
    ASSERT_TRUE(terminal.written.startsWith(erase)) << terminal.written.left(200).toStdString();
    const qsizetype redraws = terminal.written.count(erase);
    EXPECT_GE(redraws, 3) << terminal.written.toStdString();
    // Ten redraws a second is one per 100 ms, with 3 to spare for those at the start and end. A
    // run of 650 ms may have 6 + 3 = 9, far below the 120 pages or 354 links.
    EXPECT_LE(redraws, elapsedMs / 100 + 3) << "in " << elapsedMs << " ms";

    // Every drawn line fits the terminal; the last thing written is the summary line.
    const QList<QByteArray> drawn = terminal.written.mid(erase.size()).split('\r');
    bool showedAUrl = false;
    bool cut = false;
    // Stops before the last piece, which is the summary line and is checked by itself below.
    for (qsizetype i = 0; i + 1 < drawn.size(); ++i) {
        // The split took away the carriage return, so the other 3 bytes of the erase code are
        // dropped here. The first piece lost its whole code before the split and starts with its
        // text.
        const QByteArray line = drawn[i].startsWith("\033[K") ? drawn[i].mid(3) : drawn[i];
        EXPECT_LT(QString::fromUtf8(line).size(), int(Columns)) << line.toStdString();
        // A line of exactly 99 characters shows that the limit was really reached; if all lines
        // were short, the width check above would prove nothing. Sizes are taken after decoding,
        // so a character of several bytes is not counted byte by byte.
        cut = cut || QString::fromUtf8(line).size() == Columns - 1;
        EXPECT_TRUE(line.isEmpty() || line.contains("/1001 pages")) << line.toStdString();
        showedAUrl = showedAUrl || line.contains("http://127.0.0.1:");
    }
    EXPECT_TRUE(showedAUrl) << terminal.written.toStdString();
    EXPECT_TRUE(cut) << terminal.written.toStdString();
    const QByteArray last = drawn.back().startsWith("\033[K") ? drawn.back().mid(3) : drawn.back();
    EXPECT_TRUE(last.startsWith("spindrel-cli: " + QByteArray::number(Pages) + " pages, "))
        << last.toStdString();
    EXPECT_TRUE(last.endsWith(" s\n")) << last.toStdString();
}

// The progress line tells the search's own page limit from its first frame on.
TEST(CliProgress, EveryFrameShowsTheSearchsPageLimit) {
    LoopbackServer site;
    site.page("/index.html", "loom <a href=\"next.html\">n</a>");
    site.page("/next.html", "loom");
    QTemporaryDir dir;
    // The search is made with the program's own new command, which takes the limit, and is then
    // run by its name and folder instead of by a file path.
    const CliResult made = runCli(
        {QStringLiteral("new"), QStringLiteral("limited"), QStringLiteral("--url"),
         site.qurl("/index.html"), QStringLiteral("--keyword"), QStringLiteral("loom:5"),
         QStringLiteral("--limit"), QStringLiteral("400"), QStringLiteral("--folder"), dir.path()});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);

    PseudoTerminal terminal(120);
    ASSERT_TRUE(terminal.isOpen());
    const CliResult ran = terminal.runCli(
        {QStringLiteral("run"), QStringLiteral("limited"), QStringLiteral("--folder"), dir.path()},
        PseudoTerminal::ErrorOnly);
    ASSERT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    const QList<QByteArray> drawn = terminal.written.split('\r');
    int frames = 0;
    for (qsizetype i = 0; i + 1 < drawn.size(); ++i) {
        const QByteArray line = drawn[i].startsWith("\033[K") ? drawn[i].mid(3) : drawn[i];
        // Empty pieces are what stands before the first carriage return and erases with no text
        // after them; neither is a frame.
        if (line.isEmpty())
            continue;
        ++frames;
        EXPECT_TRUE(line.startsWith("0/400 pages") || line.contains("/400 pages"))
            << line.toStdString();
    }
    // Without a single frame the loop would have checked nothing and the test would pass.
    EXPECT_GE(frames, 1) << terminal.written.toStdString();
}

} // namespace
} // namespace spindrel::test

namespace spindrel::test {
namespace {

// A page whose links hold terminal codes: one would retitle the window, one would clear it;
// and marks that turn the direction of text, which make a link read as another: "gpj.exe"
// after U+202E shows as "exe.jpg", and U+2067 (right-to-left isolate) turns the text after it.
class CliHostileLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // The literal is broken after \xA7 because c, b and a are hexadecimal digits and would be
        // read as part of the escape. The bytes E2 80 AE and E2 81 A7 are U+202E and U+2067 in
        // UTF-8.
        site.page("/index.html", "loom <a href=\"title\x1b]0;owned\x07.html\">t</a>"
                                 "<a href=\"clear\x1b[2J.html\">c</a>"
                                 "<a href=\"photo\xE2\x80\xAEgpj.exe\">o</a>"
                                 "<a href=\"isolate\xE2\x81\xA7"
                                 "cba.html\">i</a>");
        file = dir.path() + QStringLiteral("/s.mdb");
        makeSearchFile(file, {{site.qurl("/index.html"), true}}, {{QStringLiteral("loom"), 5}});
    }
    // In the order of the links on the page. The site has no pages for the four targets, so no
    // further links are found and these are all the lines.
    std::vector<QString> expectedLines() const {
        return {site.qurl("/title\x1b]0;owned\x07.html") + QStringLiteral(" added"),
                site.qurl("/clear\x1b[2J.html") + QStringLiteral(" added"),
                site.qurl("/photo") + QChar(0x202E) + QStringLiteral("gpj.exe added"),
                site.qurl("/isolate") + QChar(0x2067) + QStringLiteral("cba.html added")};
    }

    LoopbackServer site;
    QTemporaryDir dir;
    QString file;
};

TEST_F(CliHostileLinks, AFileOrPipeGetsTheLinksAsTheyAre) {
    const CliResult ran = runCli({QStringLiteral("run"), file});
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_EQ(ran.outLines(), expectedLines());
}

TEST_F(CliHostileLinks, ATerminalGetsNoCodesButTheProgramsOwn) {
    PseudoTerminal terminal(200);
    ASSERT_TRUE(terminal.isOpen());
    const CliResult ran =
        terminal.runCli({QStringLiteral("run"), file}, PseudoTerminal::OutputAndError);
    ASSERT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);

    QByteArray shown = terminal.written;
    // The program's own erase code is taken out first, so any escape left over must have come from
    // a link.
    shown.replace("\r\033[K", "");
    EXPECT_FALSE(shown.contains('\033')) << shown.toStdString();
    EXPECT_FALSE(shown.contains('\a')) << shown.toStdString();
    // Each code shows as U+FFFD.
    const QString text = QString::fromUtf8(shown);
    // Only the control character itself is replaced, and the rest of its sequence stays as
    // readable text: the escape and the bell around "]0;owned" become one mark each.
    const QChar replaced = QChar::ReplacementCharacter;
    EXPECT_TRUE(text.contains(site.qurl("/title") + replaced + QStringLiteral("]0;owned") +
                              replaced + QStringLiteral(".html added")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(site.qurl("/clear") + replaced + QStringLiteral("[2J.html added")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(site.qurl("/photo") + replaced + QStringLiteral("gpj.exe added")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(site.qurl("/isolate") + replaced + QStringLiteral("cba.html added")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x202E)) || text.contains(QChar(0x2067)));
    // The file keeps the links as found.
    EXPECT_EQ(readLinks(file).size(), 5u);
    // The start page is at index 0 and the four links follow as found, which makes 5: title is 1,
    // clear 2, photo 3 and isolate 4. The replacement is for display only and must not reach the
    // stored links.
    EXPECT_EQ(readLinks(file)[3].url,
              site.qurl("/photo") + QChar(0x202E) + QStringLiteral("gpj.exe"));
    EXPECT_EQ(readLinks(file)[1].url, site.qurl("/title\x1b]0;owned\x07.html"));
}

TEST(CliOutput, OutputThatCannotBeWrittenIsAFailure) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/s.mdb");
    // The one link has a relevance of 4, so the report has a line to write; with nothing to write,
    // no write could fail.
    makeSearchFile(
        file, {{QStringLiteral("http://127.0.0.1:9/a.html"), false, 4, "2024-05-01 10:00:00"}}, {});
    QProcess process;
    prepareCli(process, {QStringLiteral("report"), file});
    // On Linux every write to /dev/full fails as if the disk were full. The redirection has to be
    // set before start() to take effect.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start();
    const CliResult report = finishCli(process);
    EXPECT_EQ(report.exitCode, 1) << testing::PrintToString(report);
    EXPECT_TRUE(report.errText().contains(QStringLiteral("cannot write to standard output")))
        << report.errText().toStdString();
}

} // namespace
} // namespace spindrel::test
