// What standard error says at the end of a run: only what happened, and what to do next.
#include "tests/cli/CliProcess.h"
#include "tests/cli/PseudoTerminal.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TimedLockHolder.h"
#include "tests/support/TreeSite.h"
#include "tests/windows/DefineFixture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <ostream>

namespace spindrel::test {
namespace {

// Any count of pages or fetches: a run that visited nothing has none to give.
const QRegularExpression Counts(QStringLiteral("[0-9]+ (page|pages|failed fetch)"));

// The test body calls arguments first, since that call also makes the files the run needs, and
// then looks for each part of advice in the second line of standard error.
struct Refusal {
    // Also ends the test's name in GoogleTest, so it must be unique in the suite and hold no
    // spaces or punctuation.
    const char* name;
    // Makes what the run is given in dir (an empty path: nothing) and gives its arguments.
    std::function<QStringList(const QString& dir)> arguments;
    // Parts of the line after the reason; FOLDER stands for the test's folder, PROGRAM for the
    // program's.
    std::vector<const char*> advice;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }
};

class CliRefusedRun : public ::testing::TestWithParam<Refusal> {};

// Ties the two streams together: the reason is cut from the only line of standard output and must
// come back word for word on standard error, so no case has to spell it out in full.
TEST_P(CliRefusedRun, CountsNothingAndSaysWhatToDoNext) {
    QTemporaryDir dir;
    // Must come before the check for locked.mdb, as this call is what makes that file.
    const QStringList arguments = GetParam().arguments(dir.path());
    // Another program holds the file's write lock for the whole run (its timer never beats
    // while this process only waits for the run).
    const QString locked = dir.path() + QStringLiteral("/locked.mdb");
    // Stays empty except in the Locked case. Declared after dir, so it is destroyed first and lets
    // go of the file before the temporary folder is removed.
    std::optional<TimedLockHolder> holder;
    if (QFileInfo::exists(locked))
        holder.emplace(locked, 1000000);

    const CliResult ran = runCli(QStringList{QStringLiteral("run")} + arguments);
    EXPECT_EQ(ran.exitCode, 1) << testing::PrintToString(ran);
    const std::vector<QString> out = ran.outLines();
    ASSERT_EQ(out.size(), 1u) << testing::PrintToString(ran);
    ASSERT_TRUE(out[0].startsWith(QStringLiteral("Run search: "))) << out[0].toStdString();
    const QString reason = out[0].mid(int(qstrlen("Run search: ")));

    // Without a terminal, standard error holds the reason, then what to do next.
    const QStringList err = ran.errText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 2) << ran.errText().toStdString();
    EXPECT_EQ(err[0], QStringLiteral("spindrel-cli: ") + reason);
    // The replacements heed case, so FOLDER becomes the test's folder while the option --folder
    // stays as it is.
    for (const char* part : GetParam().advice)
        EXPECT_TRUE(err[1].contains(
            QString::fromUtf8(part)
                .replace(QStringLiteral("PROGRAM"), QFileInfo(cliPath()).absolutePath())
                .replace(QStringLiteral("FOLDER"), dir.path())))
            << part << " in " << err[1].toStdString();
    // Even a count of zero fails here, as "0 pages" would match.
    EXPECT_FALSE(Counts.match(ran.errText()).hasMatch()) << ran.errText().toStdString();
}

// The first three cases name a file that does not exist, and the advice says where it was sought
// and how to make a search. The last two name a file that is there but cannot be used, and the
// advice says it was left alone.
INSTANTIATE_TEST_SUITE_P(
    Runs, CliRefusedRun,
    ::testing::Values(
        Refusal{"NoSuchName",
                [](const QString&) { return QStringList{QStringLiteral("nosuch")}; },
                {"no search named nosuch in the program folder PROGRAM",
                 "\"spindrel-cli new nosuch --url URL --keyword WORD\"", "--folder DIR"}},
        Refusal{
            "NoSuchNameInAFolder",
            [](const QString& dir) {
                // Given with its ending, yet the advice must name the search without .mdb.
                return QStringList{QStringLiteral("nosuch.mdb"), QStringLiteral("--folder"), dir};
            },
            {"no search named nosuch in FOLDER",
             "\"spindrel-cli new nosuch --url URL --keyword WORD --folder FOLDER\""}},
        Refusal{"NoSuchPath",
                [](const QString& dir) {
                    return QStringList{dir + QStringLiteral("/gone/nosuch.mdb")};
                },
                {"there is no file FOLDER/gone/nosuch.mdb", "spindrel-cli new NAME"}},
        Refusal{"NotASearch",
                [](const QString& dir) {
                    QFile notes(dir + QStringLiteral("/notes.mdb"));
                    EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
                    // The text is flushed to the file at the latest when notes is destroyed at the
                    // end of this lambda, before the run starts.
                    notes.write("These are notes, not a search.\n");
                    return QStringList{QStringLiteral("notes"), QStringLiteral("--folder"), dir};
                },
                {"nothing was visited", "left as it was"}},
        Refusal{"Locked",
                [](const QString& dir) {
                    // A usable search with a link and a keyword, so that the lock, and not the
                    // content, is what stops the run.
                    makeSearchFile(dir + QStringLiteral("/locked.mdb"),
                                   {{QStringLiteral("http://127.0.0.1:9/"), true}},
                                   {{QStringLiteral("loom"), 5}});
                    return QStringList{dir + QStringLiteral("/locked.mdb")};
                },
                {"nothing was visited", "left as it was"}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(CliRefusedRunOnATerminal, TellsTheReasonOnce) {
    PseudoTerminal terminal(400);
    ASSERT_TRUE(terminal.isOpen());
    const CliResult ran = terminal.runCli({QStringLiteral("run"), QStringLiteral("nosuch")},
                                          PseudoTerminal::OutputAndError);
    EXPECT_EQ(ran.exitCode, 1) << testing::PrintToString(ran);
    // What stays on the terminal: each line as the last erase of the progress line on it left
    // it.
    const QByteArray erase = "\033[K";
    QStringList lines;
    for (const QByteArray& line : terminal.written.split('\n')) {
        const qsizetype erased = line.lastIndexOf(erase);
        lines << QString::fromUtf8(erased < 0 ? line : line.mid(erased + erase.size()));
    }
    const QString shown = lines.join(u'\n');
    EXPECT_EQ(shown.count(QStringLiteral("the file does not exist")), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("spindrel-cli new nosuch --url URL")))
        << shown.toStdString();
    EXPECT_FALSE(Counts.match(shown).hasMatch()) << shown.toStdString();
}

// A search with a keyword but no link is no error: the run ends with 0, not with the 1 of a
// refused run, and its summary does give counts, all of them zero.
TEST(CliRunWithoutLinks, VisitsNothingAndSaysSo) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/empty.mdb");
    makeSearchFile(file, {}, {{QStringLiteral("loom"), 5}});
    const CliResult ran = runCli({QStringLiteral("run"), file});
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_TRUE(ran.out.isEmpty()) << ran.out.toStdString();
    // Only the time is left open, as digits with two decimals such as 0.03; the rest of the line
    // is fixed.
    static const QRegularExpression summary(
        QStringLiteral("^spindrel-cli: 0 pages, 0 links added, 0 duplicates, 0 failed fetches, "
                       "[0-9]+\\.[0-9]{2} s; nothing to visit: the search has no unvisited "
                       "link\\n$"));
    EXPECT_TRUE(summary.match(ran.errText()).hasMatch()) << ran.errText().toStdString();
}

// Counts in the file itself, so that the number the program prints can be held against it. Each
// comparison adds 1 for a link never searched and 0 for another.
qsizetype unvisitedIn(const QString& file) {
    qsizetype unvisited = 0;
    for (const LinkRow& row : readLinks(file))
        unvisited += row.searched == NeverSearchedText;
    return unvisited;
}

TEST(CliPageLimit, TheSummarySaysTheRunStoppedThereAndHowManyLinksAreLeft) {
    LoopbackServer server;
    // Seven levels, each three times as large as the one before: 1 + 3 + 9 + 27 + 81 + 243 + 729 =
    // 1093, which must stay above the limit of 1001 for the first run to be cut short.
    const TreeSite site(server, 3, 7); // 1093 pages
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/tree.mdb");
    makeSearchFile(file, {{site.root(), true}}, {{QStringLiteral("spindle"), 5}});

    const CliResult first = runCli({QStringLiteral("run"), file, QStringLiteral("-q")});
    EXPECT_EQ(first.exitCode, 0) << testing::PrintToString(first);
    EXPECT_TRUE(first.out.isEmpty());
    static const QRegularExpression limited(QStringLiteral(
        "^spindrel-cli: 1001 pages, [0-9]+ links added, [0-9]+ duplicates, 0 failed fetches, "
        "[0-9]+\\.[0-9]{2} s; stopped at the page limit of 1001; ([0-9]+) links still "
        "unvisited; run again to go on\\n$"));
    const QRegularExpressionMatch match = limited.match(first.errText());
    ASSERT_TRUE(match.hasMatch()) << first.errText().toStdString();
    EXPECT_EQ(match.captured(1).toLongLong(), unvisitedIn(file));
    // 1093 - 1001 = 92: the links to all the pages not yet visited are already in the file when
    // the first run stops.
    EXPECT_EQ(unvisitedIn(file), site.pages() - 1001);

    // The next run visits the rest and ends by itself, without a word about the limit.
    const CliResult second = runCli({QStringLiteral("run"), file, QStringLiteral("--quiet")});
    EXPECT_EQ(second.exitCode, 0) << testing::PrintToString(second);
    // The 92 pages are the ones left over, and no link is added because the first run had already
    // recorded them.
    static const QRegularExpression finished(
        QStringLiteral("^spindrel-cli: 92 pages, 0 links added, [0-9]+ duplicates, 0 failed "
                       "fetches, [0-9]+\\.[0-9]{2} s\\n$"));
    EXPECT_TRUE(finished.match(second.errText()).hasMatch()) << second.errText().toStdString();
    EXPECT_EQ(unvisitedIn(file), 0);
}

} // namespace
} // namespace spindrel::test
