// The crawl policy from the command line: new's defaults and options, set, show, and a run
// that keeps to its scope and says so.
#include "search/CrawlPolicy.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/SearchFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace spindrel::test {
namespace {

// Drives the program's new, set, show, run and retry commands on a search file in a temporary
// folder, and checks exit status, printed text and the file itself. The search has to exist before
// the other commands, so a test starts with new or writes the file directly. What one command
// stored is then read back through show, through the helpers that read links, or as raw bytes
// where nothing may have changed. Across these tests status 2 means refused options and status 1 a
// run that could not start. Pages come from loopback servers, whose hit counts show what was
// fetched.
class CliPolicy : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay below dir, since members are initialised in the order they are declared and this
    // one reads dir. The name has to match the word "site" that cli() passes, which the program
    // finds as site.mdb in the given folder.
    QString path = dir.path() + QStringLiteral("/site.mdb");

    // Puts the search's name right after the command and the folder last, so the options stand
    // between them: cli("set", {"--limit", "0"}) runs set site --limit 0 --folder and the
    // temporary folder.
    CliResult cli(const QString& command, const QStringList& options) {
        return runCli(QStringList{command, QStringLiteral("site")} + options +
                      QStringList{QStringLiteral("--folder"), dir.path()});
    }
    // Returns the result unchecked, because some tests expect new to be refused. The options come
    // after the URL and the keyword, so a caller can add to them; amber:8 is what show later
    // prints as "amber (8)".
    CliResult make(const QString& url, const QStringList& options = {}) {
        return cli(QStringLiteral("new"),
                   QStringList{QStringLiteral("--url"), url, QStringLiteral("--keyword"),
                               QStringLiteral("amber:8")} +
                       options);
    }
    // Checks the status with EXPECT because ASSERT cannot be used in a function that returns a
    // value. After a failed show the caller still gets the text that was printed.
    QString show() {
        const CliResult shown = cli(QStringLiteral("show"), {});
        EXPECT_EQ(shown.exitCode, 0) << testing::PrintToString(shown);
        return QString::fromUtf8(shown.out);
    }
};

TEST_F(CliPolicy, NewGivesTheDefaultsForSomeoneElsesSiteAndShowPrintsThem) {
    ASSERT_EQ(make(QStringLiteral("example.com/docs/")).exitCode, 0);
    EXPECT_EQ(show(), QStringLiteral("policy:\n"
                                     "  scope: hosts\n"
                                     "  robots.txt: obeyed\n"
                                     "  delay: 0 s\n"
                                     "  per host: 6\n"
                                     "  user agent: Spindrel/" SPINDREL_VERSION "\n"
                                     "  limit: 1001 pages a run\n"
                                     "  link reader: html\n"
                                     "  order: best-first\n"
                                     "keywords:\n"
                                     "  amber (8)\n"
                                     "starting URLs:\n"
                                     "  http://example.com/docs/\n"
                                     "links: 0 visited, 1 unvisited\n"));
    // The links and keywords stay as every reader of a search knows them.
    EXPECT_EQ(storedLinks(path), std::vector<QString>{QStringLiteral(
                                     "http://example.com/docs/ starting=1 relevance=0 unvisited")});
}

TEST_F(CliPolicy, SetChangesOnlyWhatItIsGivenAndShowReadsItBack) {
    // Scope, the two include patterns and the limit are set here and left out of the first set
    // below, so their return in its output shows that set keeps what it is not given.
    ASSERT_EQ(
        make(QStringLiteral("example.com"),
             {QStringLiteral("--scope"), QStringLiteral("domain"), QStringLiteral("--include"),
              QStringLiteral("/docs/"), QStringLiteral("--include"), QStringLiteral("/api/"),
              QStringLiteral("--limit"), QStringLiteral("50")})
            .exitCode,
        0);
    const CliResult set =
        cli(QStringLiteral("set"),
            {QStringLiteral("--no-robots"), QStringLiteral("--delay"), QStringLiteral("1.5"),
             QStringLiteral("--exclude"), QStringLiteral("\\.pdf$"), QStringLiteral("--user-agent"),
             QStringLiteral("TestBot/2.0"), QStringLiteral("--per-host"), QStringLiteral("2"),
             QStringLiteral("--links"), QStringLiteral("literal"), QStringLiteral("--order"),
             QStringLiteral("best-first")});
    ASSERT_EQ(set.exitCode, 0) << testing::PrintToString(set);
    const QString policy = QStringLiteral("scope: domain\n"
                                          "include: /docs/\n"
                                          "include: /api/\n"
                                          "exclude: \\.pdf$\n"
                                          "robots.txt: not read\n"
                                          "delay: 1.5 s\n"
                                          "per host: 2\n"
                                          "user agent: TestBot/2.0\n"
                                          "limit: 50 pages a run\n"
                                          "link reader: literal\n"
                                          "order: best-first\n");
    EXPECT_EQ(QString::fromUtf8(set.out), policy);
    // Derives show's form from set's: show indents the policy by two spaces under a heading. Each
    // newline gains two spaces after it, the last one too, and chopped(2) takes those off again.
    // The replacement works on a copy because replace changes its string in place. Only the start
    // is compared, since show goes on with keywords and links.
    EXPECT_TRUE(show().startsWith(
        QStringLiteral("policy:\n  ") +
        QString(policy).replace(QStringLiteral("\n"), QStringLiteral("\n  ")).chopped(2)));

    // Patterns given again replace the stored ones; --no-include drops them.
    ASSERT_EQ(cli(QStringLiteral("set"), {QStringLiteral("--no-include"), QStringLiteral("--scope"),
                                          QStringLiteral("any")})
                  .exitCode,
              0);
    const QString after = show();
    EXPECT_FALSE(after.contains(QStringLiteral("include:"))) << after.toStdString();
    // Scope directly followed by exclude shows both that no include line is left between them and
    // that the exclude pattern outlived a set that did not name it.
    EXPECT_TRUE(after.contains(QStringLiteral("  scope: any\n  exclude: \\.pdf$\n")));
}

TEST_F(CliPolicy, AnOptionOutOfRangeIsAUsageErrorAndChangesNothing) {
    ASSERT_EQ(make(QStringLiteral("example.com")).exitCode, 0);
    const QByteArray before = bytesOf(path);
    struct Case {
        QStringList options;
        const char* says;
    };
    // Pairs options with a part of the expected message. A delay of -1 is a number out of range
    // while "soon" is no number, and the two are told apart by their wording. The last case gives
    // no option at all, which set refuses as well.
    for (const Case& c :
         {Case{{QStringLiteral("--limit"), QStringLiteral("0")}, "--limit"},
          Case{{QStringLiteral("--limit"), QStringLiteral("10000001")}, "--limit"},
          Case{{QStringLiteral("--per-host"), QStringLiteral("17")}, "--per-host"},
          Case{{QStringLiteral("--delay"), QStringLiteral("-1")}, "delay"},
          Case{{QStringLiteral("--delay"), QStringLiteral("soon")}, "--delay"},
          Case{{QStringLiteral("--scope"), QStringLiteral("world")}, "scope"},
          Case{{QStringLiteral("--links"), QStringLiteral("browser")}, "link reader"},
          Case{{QStringLiteral("--order"), QStringLiteral("random")}, "order"},
          Case{{QStringLiteral("--include"), QStringLiteral("(")}, "regular expression"},
          Case{{QStringLiteral("--robots"), QStringLiteral("--no-robots")}, "together"},
          Case{{}, "at least one policy option"}}) {
        const CliResult refused = cli(QStringLiteral("set"), c.options);
        EXPECT_EQ(refused.exitCode, 2) << c.says;
        EXPECT_TRUE(refused.errText().contains(QString::fromUtf8(c.says)))
            << refused.errText().toStdString();
        // Compared within the loop, so that a case that wrote to the file is reported under its
        // own name.
        EXPECT_EQ(bytesOf(path), before) << c.says;
    }
    // The search exists already and --force is given, so the unchanged bytes show that the refusal
    // comes before the old file is touched.
    const CliResult newRefused =
        cli(QStringLiteral("new"),
            {QStringLiteral("--url"), QStringLiteral("a.org"), QStringLiteral("--keyword"),
             QStringLiteral("k"), QStringLiteral("--limit"), QStringLiteral("-5"),
             QStringLiteral("--force")});
    EXPECT_EQ(newRefused.exitCode, 2);
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(CliPolicy, ShowOfASearchWithoutAPolicySaysSoAndLeavesTheFileAsItWas) {
    // Written without a policy. The date in the first row makes it count as visited, and
    // NeverSearchedText makes the second unvisited; only the first is marked as a starting URL.
    makeSearchFile(
        path,
        {{QStringLiteral("http://a.org/"), true, 3, QStringLiteral("2024-01-01 10:00:00")},
         {QStringLiteral("http://a.org/b"), false, 0, NeverSearchedText}},
        {{QStringLiteral("amber"), 7}});
    const QByteArray before = bytesOf(path);
    EXPECT_EQ(show(), QStringLiteral("policy: none (as the windows save a search: every link, no "
                                     "robots.txt, 1001 pages a run)\n"
                                     "keywords:\n"
                                     "  amber (7)\n"
                                     "starting URLs:\n"
                                     "  http://a.org/\n"
                                     "links: 1 visited, 1 unvisited\n"));
    // Show must not store a default policy in a search that has none.
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(CliPolicy, ARunKeepsToItsHostsAndItsSummaryCountsTheLinksLeftOut) {
    LoopbackServer home;
    // Goes by the name localhost so that the scope "hosts", which new sets by default, takes it
    // for another host than the home server.
    LoopbackServer away{0, "localhost"};
    home.page("/",
              "<p>amber</p><a href=\"a.html\">a</a><a href=\"" + away.url("/x.html") + "\">x</a>");
    home.page("/a.html", "<p>amber</p>");
    ASSERT_EQ(make(home.qurl("/")).exitCode, 0);

    const CliResult ran = cli(QStringLiteral("run"), {});

    ASSERT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_EQ(ran.outLines(), (std::vector<QString>{home.qurl("/a.html") + " added",
                                                    away.qurl("/x.html") +
                                                        " not added: outside the search's scope"}));
    // The two pages are the starting page and a.html, which is also the one link added. The link
    // to the other server has a count of its own and is neither a duplicate nor a failure.
    EXPECT_TRUE(ran.errText().contains(QStringLiteral(
        "2 pages, 1 link added, 0 duplicates, 1 link out of scope, 0 failed fetches")))
        << ran.errText().toStdString();
    EXPECT_EQ(away.hits("/x.html"), 0);
    // Nothing is left unvisited, so the link out of scope was not stored for a later run either.
    EXPECT_TRUE(show().endsWith(QStringLiteral("links: 2 visited, 0 unvisited, 0 failed\n")));
}

TEST_F(CliPolicy, ShowCountsTheFailedVisitsByTheirReason) {
    LoopbackServer home;
    home.page("/", "<p>amber</p><a href=\"a.html\">a</a><a href=\"gone.html\">g</a>"
                   "<a href=\"b.html\">b</a>");
    home.page("/a.html", "<p>amber</p>");
    ASSERT_EQ(make(home.qurl("/")).exitCode, 0);
    // Failed fetches do not fail the run: its status is 0 although two of the four pages answer
    // 404. Failed visits are part of the visited count, so 4 visited with 2 failed means that two
    // were read.
    ASSERT_EQ(cli(QStringLiteral("run"), {}).exitCode, 0);

    // gone.html and b.html are not served: each answers 404.
    EXPECT_TRUE(
        show().endsWith(QStringLiteral("links: 4 visited, 0 unvisited, 2 failed (2 status 404)\n")))
        << show().toStdString();
}

// A pattern that only a backtracking matcher takes: refused with RE2's reason by new and set,
// and, stored by an older program, at the run, which fetches nothing; set then replaces it and
// keeps the rest of the policy.
struct RefusedPattern {
    const char* name;
    const char* pattern;
    const char* reason;  // what RE2 says of it
    // Written without dashes because it is used three ways: to build --include, to build
    // --no-include, and to choose the list of the policy that gets the pattern.
    const char* setting; // include or exclude
    // GoogleTest finds this by the argument's type and prints the case's name in place of the
    // struct's bytes.
    friend void PrintTo(const RefusedPattern& c, std::ostream* out) { *out << c.name; }
};

// Takes WithParamInterface rather than TestWithParam, because CliPolicy already brings in
// ::testing::Test and a second copy of that base would make the fixture ambiguous.
class CliRefusedPattern : public CliPolicy, public ::testing::WithParamInterface<RefusedPattern> {
protected:
    // GetParam() can be used in a member initialiser because GoogleTest sets the parameter before
    // it constructs the fixture.
    QString pattern = QString::fromUtf8(GetParam().pattern);
    QString option = QStringLiteral("--") + QLatin1String(GetParam().setting);

    // The refusal names the pattern and gives RE2's reason.
    void expectNamed(const CliResult& refused) const {
        EXPECT_TRUE(refused.errText().contains(u'"' + pattern + u'"') &&
                    refused.errText().contains(QString::fromUtf8(GetParam().reason)))
            << refused.errText().toStdString();
    }
};

TEST_P(CliRefusedPattern, IsRefusedByNewAndSetAndAStoredOneRefusesTheRun) {
    const CliResult made = make(QStringLiteral("example.com"), {option, pattern});
    EXPECT_EQ(made.exitCode, 2) << testing::PrintToString(made);
    expectNamed(made);
    // A refused new must not leave a file behind; the next new uses the same path without --force.
    EXPECT_FALSE(QFile::exists(path));

    LoopbackServer home;
    home.page("/", "<p>amber</p><a href=\"a.html\">a</a>");
    // --no-robots differs from the default, so it can be recognised at the end as a setting that
    // survived the changes to the patterns.
    ASSERT_EQ(make(home.qurl("/"), {QStringLiteral("--no-robots")}).exitCode, 0);
    const QByteArray before = bytesOf(path);
    const CliResult set = cli(QStringLiteral("set"), {option, pattern});
    EXPECT_EQ(set.exitCode, 2) << testing::PrintToString(set);
    expectNamed(set);
    EXPECT_EQ(bytesOf(path), before);

    // As an older program stored it.
    {
        // Lives in a block of its own so that the test's write access ends before the run opens
        // the file.
        search::SearchFile file;
        file.open(path, store::OpenMode::Write);
        // There is a policy to dereference because new has just stored one. The copy is changed in
        // one list and written back whole.
        search::CrawlPolicy policy = *file.policy();
        (QLatin1String(GetParam().setting) == QLatin1String("include") ? policy.include
                                                                       : policy.exclude)
            << pattern;
        file.setPolicy(policy);
    }
    // Status 1, not 2: the command line is in order and it is the stored policy that stops the
    // run. The message has to name the set command that replaces the pattern.
    const CliResult ran = cli(QStringLiteral("run"), {});
    EXPECT_EQ(ran.exitCode, 1) << testing::PrintToString(ran);
    expectNamed(ran);
    EXPECT_TRUE(ran.errText().contains(QStringLiteral("spindrel-cli set SEARCH ") + option))
        << ran.errText().toStdString();
    EXPECT_EQ(home.hits("/"), 0);

    // Another setting alone leaves the stored pattern, and is refused with the way out.
    const CliResult limited = cli(QStringLiteral("set"), {QStringLiteral("--limit"), "5"});
    EXPECT_EQ(limited.exitCode, 2) << testing::PrintToString(limited);
    expectNamed(limited);
    EXPECT_TRUE(
        limited.errText().contains(QStringLiteral("--no-") + QLatin1String(GetParam().setting)))
        << limited.errText().toStdString();

    const CliResult dropped =
        cli(QStringLiteral("set"), {QStringLiteral("--no-") + QLatin1String(GetParam().setting)});
    ASSERT_EQ(dropped.exitCode, 0) << testing::PrintToString(dropped);
    // The rest of the policy stays as it was stored.
    EXPECT_TRUE(QString::fromUtf8(dropped.out)
                    .startsWith(QStringLiteral("scope: hosts\nrobots.txt: not read\n")))
        << dropped.out.toStdString();
    const CliResult again = cli(QStringLiteral("run"), {});
    EXPECT_EQ(again.exitCode, 0) << testing::PrintToString(again);
    // One hit in total: the refused run fetched nothing and left the starting page unvisited, so
    // this run is the first to visit it.
    EXPECT_EQ(home.hits("/"), 1);
}

// The cases cover both include and exclude, so both lists are checked. The backslash is doubled
// for C++: the first pattern reads (a)\1.
INSTANTIATE_TEST_SUITE_P(
    Patterns, CliRefusedPattern,
    ::testing::Values(
        RefusedPattern{"Backreference", "(a)\\1", "invalid escape sequence: \\1", "include"},
        RefusedPattern{"Lookahead", "(?=x)", "invalid perl operator: (?=", "exclude"},
        RefusedPattern{"Lookbehind", "(?<=a)b", "invalid perl operator: (?<", "include"}),
    [](const ::testing::TestParamInfo<RefusedPattern>& info) {
        // The name becomes part of the test's name, so it has to be unique among the cases and
        // hold only letters, digits or underscores.
        return std::string(info.param.name);
    });

TEST_F(CliPolicy, HostsWhoseRobotsTxtCannotBeReadAreCountedByTheCauseAndRetriedForIt) {
    ClosedPort closed;
    LoopbackServer home;
    home.page("/", "<p>amber</p>");
    const QString refused = closed.qurl("/a.html");
    // The top-level name "invalid" is reserved and does not resolve, which gives a lookup failure
    // without relying on a real host.
    const QString unknown = QStringLiteral("http://robots-test.invalid/b.html");
    // Calls cli() directly because make() gives a single URL, and this search needs three starting
    // URLs: one refused, one unknown and one that answers.
    ASSERT_EQ(cli(QStringLiteral("new"), {QStringLiteral("--url"), refused, QStringLiteral("--url"),
                                          unknown, QStringLiteral("--url"), home.qurl("/"),
                                          QStringLiteral("--keyword"), QStringLiteral("amber")})
                  .exitCode,
              0);

    const CliResult ran = cli(QStringLiteral("run"), {});

    ASSERT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_EQ(ran.outLines(),
              (std::vector<QString>{
                  refused + ": the host's robots.txt could not be read (connection refused)",
                  unknown + ": the host's robots.txt could not be read (host name not found)"}));
    EXPECT_TRUE(ran.errText().contains(QStringLiteral("3 pages, 0 links added, 0 duplicates, "
                                                      "2 failed fetches (1 DNS, 1 refused), ")))
        << ran.errText().toStdString();
    // The summary counts such a host under the cause that kept its robots.txt from being read, DNS
    // or refused, and has no separate robots.txt count.
    EXPECT_FALSE(ran.errText().contains(QStringLiteral("robots.txt")))
        << ran.errText().toStdString();
    EXPECT_TRUE(show().endsWith(
        QStringLiteral("links: 3 visited, 0 unvisited, 2 failed (1 DNS, 1 refused)\n")))
        << show().toStdString();

    // One link in each round shows that a retry takes just the links of its own reason. Both
    // return to unvisited, so 3 visited with 2 failed becomes 1 visited and 2 unvisited.
    for (const char* reason : {"refused", "dns"}) {
        const CliResult retried =
            cli(QStringLiteral("retry"), {QStringLiteral("--reason"), QString::fromLatin1(reason)});
        ASSERT_EQ(retried.exitCode, 0) << testing::PrintToString(retried);
        EXPECT_TRUE(retried.out.startsWith("1 link that failed")) << retried.out.toStdString();
    }
    EXPECT_TRUE(show().endsWith(QStringLiteral("links: 1 visited, 2 unvisited, 0 failed\n")))
        << show().toStdString();
}

} // namespace
} // namespace spindrel::test
