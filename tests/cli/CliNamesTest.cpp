// How new, run and report find a search from the name or path they are given.
#include "tests/cli/CliProcess.h"
#include "tests/windows/DefineFixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <ostream>

namespace spindrel::test {
namespace {

struct NameCase {
    const char* name;
    const char* made;  // NAME given to new
    const char* file;  // the file it makes in the folder
    const char* given; // SEARCH given to run and report; "DIR" stands for the folder
    bool withFolder;   // run and report get --folder DIR; otherwise they run in DIR
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class CliNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CliNames, NewMakesTheFileThatRunAndReportFind) {
    const NameCase& c = GetParam();
    QTemporaryDir dir;
    const CliResult made =
        runCli({QStringLiteral("new"), QString::fromUtf8(c.made), QStringLiteral("--url"),
                QStringLiteral("127.0.0.1:9/nothing"), QStringLiteral("--keyword"),
                QStringLiteral("cat"), QStringLiteral("--folder"), dir.path()});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    const QString path = dir.path() + u'/' + QString::fromUtf8(c.file);
    EXPECT_EQ(made.outLines(), std::vector<QString>{path});
    EXPECT_EQ(filesIn(dir.path()), QStringList{QString::fromUtf8(c.file)});

    QStringList search{QString::fromUtf8(c.given).replace(QStringLiteral("DIR"), dir.path())};
    if (c.withFolder)
        search << QStringLiteral("--folder") << dir.path();
    // A name is looked for in --folder only: the current folder holds a file of the same name
    // that is no search. A path is taken from the current folder.
    QTemporaryDir elsewhere;
    QFile decoy(elsewhere.path() + u'/' + QString::fromUtf8(c.file));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    decoy.write("not a search\n");
    decoy.close();
    const auto inFolder = [&](const QStringList& arguments) {
        QProcess process;
        prepareCli(process, arguments);
        process.setWorkingDirectory(c.withFolder ? elsewhere.path() : dir.path());
        process.start();
        return finishCli(process);
    };
    // Nothing listens on port 9: one failed visit, then nothing is left.
    const CliResult ran = inFolder(QStringList{QStringLiteral("run")} + search);
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_EQ(storedLinks(path), std::vector<QString>{QStringLiteral(
                                     "http://127.0.0.1:9/nothing starting=1 relevance=0 visited")});
    const CliResult report = inFolder(QStringList{QStringLiteral("report")} + search);
    EXPECT_EQ(report.exitCode, 0) << testing::PrintToString(report);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QString::fromUtf8(c.file)});
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliNames,
    ::testing::Values(NameCase{"Plain", "cats", "cats.mdb", "cats", true},
                      NameCase{"RunGivesTheExtension", "cats", "cats.mdb", "cats.mdb", true},
                      NameCase{"NewGivesTheExtension", "cats.mdb", "cats.mdb", "cats", true},
                      NameCase{"BothGiveTheExtension", "cats.mdb", "cats.mdb", "cats.mdb", true},
                      NameCase{"ExtensionInCapitals", "Cats.MDB", "Cats.mdb", "Cats.Mdb", true},
                      NameCase{"OnlyTheLastExtension", "x.mdb.mdb", "x.mdb.mdb", "x.mdb.mdb", true},
                      NameCase{"Blanks", "my cats", "my cats.mdb", "my cats.mdb", true},
                      NameCase{"DotsInTheName", "cats.v2", "cats.v2.mdb", "cats.v2", true},
                      NameCase{"RelativePath", "cats", "cats.mdb", "./cats.mdb", false},
                      NameCase{"AbsolutePath", "cats", "cats.mdb", "DIR/cats.mdb", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(CliNamesFolder, FolderBeforeTheCommandIsTheCommandsOwn) {
    QTemporaryDir dir;
    const CliResult made =
        runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("new"),
                QStringLiteral("dogs"), QStringLiteral("--url"), QStringLiteral("127.0.0.1:9/"),
                QStringLiteral("--keyword"), QStringLiteral("dog")});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("dogs.mdb")});
    const CliResult ran = runCli(
        {QStringLiteral("--folder"), dir.path(), QStringLiteral("run"), QStringLiteral("dogs")});
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    const CliResult report = runCli({QStringLiteral("--folder"), dir.path(),
                                     QStringLiteral("report"), QStringLiteral("dogs.mdb")});
    EXPECT_EQ(report.exitCode, 0) << testing::PrintToString(report);
}

} // namespace
} // namespace spindrel::test
