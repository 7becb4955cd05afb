// What spindrel-cli does with command lines it cannot use, and with --help and --version.
#include "tests/cli/CliProcess.h"
#include "tests/windows/DefineFixture.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <ostream>

namespace spindrel::test {
namespace {

// One command line the program must turn down, with a part of the reason it must give. The
// arguments are handed over in order and nothing is put before them, so the command has to be
// among them.
struct Usage {
    const char* name;
    std::vector<const char*> arguments; // "DIR" stands for a temporary folder
    const char* says;                   // part of the reason on standard error
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const Usage& c, std::ostream* out) { *out << c.name; }
};

class CliUsageError : public ::testing::TestWithParam<Usage> {};

// A command line that cannot be used ends with 2, where a search that cannot be run ends with 1
// (CliRefusedRun). Reason and usage both go to standard error, and standard output stays empty.
TEST_P(CliUsageError, PrintsWhyAndAShortUsageAndEndsWithTwo) {
    QTemporaryDir dir;
    QStringList arguments;
    for (const char* argument : GetParam().arguments)
        arguments << (QByteArray(argument) == "DIR" ? dir.path() : QString::fromUtf8(argument));
    const CliResult result = runCli(arguments);
    EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(result);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    EXPECT_TRUE(result.errText().startsWith(QStringLiteral("spindrel-cli: ")))
        << result.errText().toStdString();
    EXPECT_TRUE(result.errText().contains(QString::fromUtf8(GetParam().says)))
        << result.errText().toStdString();
    // The same short usage is expected whatever the command, so a wrong run or report also shows
    // the line for new.
    EXPECT_TRUE(result.errText().contains(QStringLiteral("Usage: spindrel-cli new NAME")))
        << result.errText().toStdString();
    // Matters most for the cases of new, which are given this folder: a command line with one part
    // missing must not leave a half-made search there.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

// The cases of new spoil one thing and keep the rest, so that the reason has to be about that
// thing. Values that are there but say nothing are refused like missing ones: an empty or blank
// URL, the keyword :7 with nothing before its colon, and .mdb, which leaves no name once the
// ending is taken off. Options are checked against the command too: --quiet, which run takes, is
// refused for new, and --folder is refused beside a SEARCH that is already a path.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliUsageError,
    ::testing::Values(
        Usage{"NoCommand", {}, "no command"},
        Usage{"UnknownCommand", {"crawl", "x"}, "unknown command \"crawl\""},
        Usage{"UnknownOptionBeforeTheCommand", {"--bogus", "run", "x"}, "bogus"},
        Usage{"UnknownOption", {"run", "DIR/x.mdb", "--bogus"}, "bogus"},
        Usage{"RunWithoutASearch", {"run"}, "exactly one SEARCH"},
        Usage{"RunWithTwoSearches", {"run", "a", "b"}, "exactly one SEARCH"},
        Usage{"ReportInAnUnknownFormat", {"report", "DIR/x.mdb", "--format", "xml"}, "xml"},
        Usage{"FormatWithoutAValue", {"report", "DIR/x.mdb", "--format"}, "format"},
        Usage{"NewWithoutAName",
              {"new", "--url", "a", "--keyword", "b", "--folder", "DIR"},
              "exactly one NAME"},
        Usage{"NewWithoutAURL", {"new", "n", "--keyword", "b", "--folder", "DIR"}, "--url"},
        Usage{"NewWithoutAKeyword", {"new", "n", "--url", "a", "--folder", "DIR"}, "--keyword"},
        Usage{"NewWithAnEmptyURL",
              {"new", "n", "--url", "", "--keyword", "b", "--folder", "DIR"},
              "--url"},
        Usage{"NewWithAKeywordOfNoWord",
              {"new", "n", "--url", "a", "--keyword", ":7", "--folder", "DIR"},
              "no word"},
        Usage{"RunOfAnEmptySearch", {"run", ""}, "names no search"},
        Usage{"ReportOfAnEmptySearch", {"report", "", "--folder", "DIR"}, "names no search"},
        Usage{"RunOfTheExtensionAlone", {"run", ".mdb", "--folder", "DIR"}, "names no search"},
        Usage{"FolderWithAPath", {"run", "DIR/x.mdb", "--folder", "DIR"}, "--folder applies"},
        Usage{"NewWithABlankURL",
              {"new", "n", "--url", " \t ", "--keyword", "b", "--folder", "DIR"},
              "--url"},
        Usage{"QuietIsNotAnOptionOfNew",
              {"new", "n", "--url", "a", "--keyword", "b", "--quiet", "--folder", "DIR"},
              "quiet"}),
    [](const ::testing::TestParamInfo<Usage>& info) { return std::string(info.param.name); });

// One call for help and the beginning of what it must print; the text after that beginning is left
// to CliHelpWording.
struct Help {
    const char* name;
    std::vector<const char*> arguments;
    const char* usage; // the first line's beginning
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const Help& c, std::ostream* out) { *out << c.name; }
};

class CliHelp : public ::testing::TestWithParam<Help> {};

// Help that was asked for is a result and no error, so the streams are the reverse of
// CliUsageError: all on standard output, nothing on standard error, and exit code 0.
TEST_P(CliHelp, IsPrintedOnStandardOutput) {
    QStringList arguments;
    for (const char* argument : GetParam().arguments)
        arguments << QString::fromUtf8(argument);
    const CliResult result = runCli(arguments);
    EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result);
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith(GetParam().usage)) << result.out.toStdString();
}

// The option may stand on either side of the command: --help run must open with the usage of run,
// as run -h does, and not with that of the whole program.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliHelp,
    ::testing::Values(
        Help{"Program", {"--help"}, "Usage: spindrel-cli new NAME --url URL"},
        Help{"New", {"new", "--help"}, "Usage: spindrel-cli new NAME --url URL"},
        Help{"Run", {"run", "-h"}, "Usage: spindrel-cli run SEARCH"},
        Help{"Report", {"report", "--help"}, "Usage: spindrel-cli report SEARCH"},
        Help{"HelpBeforeTheCommand", {"--help", "run"}, "Usage: spindrel-cli run SEARCH"}),
    [](const ::testing::TestParamInfo<Help>& info) { return std::string(info.param.name); });

// SPINDREL_VERSION is joined to the string literals beside it, so the build must define it as a
// quoted string.
TEST(CliVersion, IsTheProgramsNameAndVersion) {
    for (const char* option : {"--version", "-V"}) {
        const CliResult result = runCli({QString::fromLatin1(option)});
        EXPECT_EQ(result.exitCode, 0) << option;
        EXPECT_EQ(result.out, QByteArray("spindrel-cli " SPINDREL_VERSION "\n")) << option;
    }
}

TEST(CliShortOptions, AreTheLongOnes) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/s.mdb");
    makeSearchFile(
        file, {{QStringLiteral("http://127.0.0.1:9/a.html"), false, 4, "2024-05-01 10:00:00"}}, {});
    const CliResult shortForm =
        runCli({QStringLiteral("report"), file, QStringLiteral("-f"), QStringLiteral("csv")});
    EXPECT_EQ(shortForm.exitCode, 0) << testing::PrintToString(shortForm);
    EXPECT_EQ(shortForm.out, runCli({QStringLiteral("report"), file, QStringLiteral("--format"),
                                     QStringLiteral("csv")})
                                 .out);
    // Without this check, two runs that both printed nothing would pass as equal. The header line
    // ends in a carriage return and a line feed.
    EXPECT_TRUE(shortForm.out.startsWith("url,relevance,searched,title\r\n"));
}

// Every line of a help within 80 columns, but for a line of a path alone that names or lies in
// the folder of searches (in its brackets or not), which no wrapping can shorten: the folder
// lies wherever the program or the user's home was put.
void expectWithinEightyColumns(const QString& help, const QString& searchFolder) {
    for (const QString& line : help.split(u'\n')) {
        QString word = line;
        while (word.startsWith(u'('))
            word.remove(0, 1);
        while (word.endsWith(u')') || word.endsWith(u'.') || word.endsWith(u','))
            word.chop(1);
        const bool pathAlone = !line.contains(u' ') && !word.isEmpty() &&
                               (searchFolder.contains(word) || word.contains(searchFolder));
        EXPECT_TRUE(pathAlone || line.size() <= 80) << line.size() << ": " << line.toStdString();
    }
}

// The help, joined into one line, so that a phrase is found wherever the text wraps.
QString helpOf(const QStringList& arguments) {
    const CliResult result = runCli(arguments);
    EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result);
    QString text = QString::fromUtf8(result.out);
    expectWithinEightyColumns(text, QStringLiteral(SPINDREL_CLI_FOLDER));
    return text.simplified();
}

struct HelpWording {
    const char* name;
    std::vector<const char*> arguments;
    // Must be written with single spaces, as helpOf leaves no others.
    std::vector<const char*> says;
    friend void PrintTo(const HelpWording& c, std::ostream* out) { *out << c.name; }
};

class CliHelpWording : public ::testing::TestWithParam<HelpWording> {};

// A help that someone who never saw the windows can act on, in the program's own words.
TEST_P(CliHelpWording, StandsOnItsOwn) {
    QStringList arguments;
    for (const char* argument : GetParam().arguments)
        arguments << QString::fromUtf8(argument);
    const QString help = helpOf(arguments);
    for (const char* phrase : GetParam().says)
        EXPECT_TRUE(help.contains(QString::fromUtf8(phrase))) << phrase << "\n"
                                                              << help.toStdString();
    // The program folder is the build's, whose path may hold any word.
    const QString words = QString(help).remove(QStringLiteral(SPINDREL_CLI_FOLDER));
    for (const char* windowsTalk : {"Run Search", "window", "Arguments:", "The command."})
        EXPECT_FALSE(words.contains(QString::fromUtf8(windowsTalk))) << windowsTalk << "\n"
                                                                     << help.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliHelpWording,
    ::testing::Values(HelpWording{"Program",
                                  {"--help"},
                                  {"Commands: new NAME", "run SEARCH", "report SEARCH",
                                   "1001 pages", "other sites", "--folder DIR", "-h, --help",
                                   "-V, --version", "the program folder (" SPINDREL_CLI_FOLDER ")",
                                   "Exit status: 0", "made by new, those on the hosts"}},
                      HelpWording{"Run",
                                  {"run", "--help"},
                                  {"Usage: spindrel-cli run SEARCH [-q|--quiet] [--folder DIR]",
                                   "1001 pages", "Links to other sites are followed", "-q, --quiet",
                                   "--folder DIR", "exit status 130", "\"URL added\"", "cats.mdb"}},
                      HelpWording{"New",
                                  {"new", "-h"},
                                  {"NAME.mdb", "A NAME ending in .mdb names the same search",
                                   "--force", "http://", "priority from 1 to 10"}},
                      HelpWording{"Report",
                                  {"report", "--help"},
                                  {"-f, --format FORMAT", "csv", "json", "lowest first",
                                   "Never changes the file"}}),
    [](const ::testing::TestParamInfo<HelpWording>& info) { return std::string(info.param.name); });

// Where the folder of searches that the help names lies, and how long its path is: one that
// fits beside the option texts, one that only fits on a line of its own, and one longer than a
// whole line. Run from the build tree, it is the program's folder (the template lies beside the
// program); installed, a folder in the user's data folder.
struct SearchFolderPlace {
    const char* name;
    int characters;
    bool installed;
    friend void PrintTo(const SearchFolderPlace& c, std::ostream* out) { *out << c.name; }
};

class CliHelpWidth : public ::testing::TestWithParam<SearchFolderPlace> {};

// The help names the folder of searches, which lies wherever the program or the user's home
// was put: its lines stay within 80 columns however long that path is, but for the path
// itself, which stands unbroken.
TEST_P(CliHelpWidth, KeepsItsLinesWithinEightyColumnsWhereverTheSearchesLie) {
    const SearchFolderPlace& place = GetParam();
    QTemporaryDir dir;
    QString deep = dir.path() + QStringLiteral("/place");
    while (deep.size() < place.characters)
        deep += QStringLiteral("/deeper");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString programFolder = place.installed ? dir.path() : deep;
    const QString program = programFolder + QStringLiteral("/spindrel-cli");
    ASSERT_TRUE(QFile::copy(cliPath(), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(cliPath())));
    QProcessEnvironment userData;
    userData.insert(QStringLiteral("XDG_DATA_HOME"), deep);
    if (!place.installed) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(SPINDREL_TEMPLATE_FILE),
                                programFolder + QStringLiteral("/template.mdb")));
    }
    const QString searches = place.installed ? deep + QStringLiteral("/spindrel") : deep;

    const std::vector<QStringList> helps = {{QStringLiteral("--help")},
                                            {QStringLiteral("new"), QStringLiteral("--help")},
                                            {QStringLiteral("run"), QStringLiteral("--help")},
                                            {QStringLiteral("report"), QStringLiteral("--help")},
                                            {QStringLiteral("retry"), QStringLiteral("--help")},
                                            {QStringLiteral("set"), QStringLiteral("--help")},
                                            {QStringLiteral("show"), QStringLiteral("--help")}};
    for (const QStringList& arguments : helps) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliResult result = runCli(arguments, program, userData);
        ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result);
        const QString help = QString::fromUtf8(result.out);
        EXPECT_TRUE(help.contains(searches)) << help.toStdString();
        expectWithinEightyColumns(help, searches);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, CliHelpWidth,
                         ::testing::Values(SearchFolderPlace{"Short", 0, false},
                                           SearchFolderPlace{"FitsOnALineOfItsOwn", 70, false},
                                           SearchFolderPlace{"LongerThanALine", 100, false},
                                           SearchFolderPlace{"InstalledInALongHome", 100, true}),
                         [](const ::testing::TestParamInfo<SearchFolderPlace>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace spindrel::test
