// What spindrel-cli does with command lines it cannot use, and with --help and --version.
#include "tests/cli/CliProcess.h"
#include "tests/define/DefineFixture.h"

#include <QTemporaryDir>

#include <ostream>

namespace spindrel::test {
namespace {

struct Usage {
    const char* name;
    std::vector<const char*> arguments; // "DIR" stands for a temporary folder
    const char* says;                   // part of the reason on standard error
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const Usage& c, std::ostream* out) { *out << c.name; }
};

class CliUsageError : public ::testing::TestWithParam<Usage> {};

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
    EXPECT_TRUE(result.errText().contains(QStringLiteral("Usage: spindrel-cli new NAME")))
        << result.errText().toStdString();
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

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
        Usage{"QuietIsNotAnOptionOfNew",
              {"new", "n", "--url", "a", "--keyword", "b", "--quiet", "--folder", "DIR"},
              "quiet"}),
    [](const ::testing::TestParamInfo<Usage>& info) { return std::string(info.param.name); });

struct Help {
    const char* name;
    std::vector<const char*> arguments;
    const char* usage; // the first line's beginning
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const Help& c, std::ostream* out) { *out << c.name; }
};

class CliHelp : public ::testing::TestWithParam<Help> {};

TEST_P(CliHelp, IsPrintedOnStandardOutput) {
    QStringList arguments;
    for (const char* argument : GetParam().arguments)
        arguments << QString::fromUtf8(argument);
    const CliResult result = runCli(arguments);
    EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result);
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith(GetParam().usage)) << result.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliHelp,
    ::testing::Values(
        Help{"Program", {"--help"}, "Usage: spindrel-cli new NAME --url URL"},
        Help{"New", {"new", "--help"}, "Usage: spindrel-cli new NAME --url URL"},
        Help{"Run", {"run", "-h"}, "Usage: spindrel-cli run SEARCH"},
        Help{"Report", {"report", "--help"}, "Usage: spindrel-cli report SEARCH"},
        Help{"HelpBeforeTheCommand", {"--help", "run"}, "Usage: spindrel-cli run SEARCH"}),
    [](const ::testing::TestParamInfo<Help>& info) { return std::string(info.param.name); });

TEST(CliVersion, IsTheProgramsNameAndVersion) {
    const CliResult result = runCli({QStringLiteral("--version")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, QByteArray("spindrel-cli " SPINDREL_VERSION "\n"));
}

} // namespace
} // namespace spindrel::test
