// spindrel-cli new: the file Save makes, from options.
#include "tests/cli/CliProcess.h"
#include "tests/support/TemplateChanges.h"
#include "tests/windows/DefineFixture.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>

namespace spindrel::test {
namespace {

// Runs the program's new command as a child process and reads the file it makes back from disk,
// comparing its links, its keywords and the folder's listing. One base fixture names a temporary
// folder with --folder; the other copies the executable and its template into a temporary folder,
// so that the program has to choose the folder itself. Refusals are checked by exit code, by
// message and by what the folder holds afterwards.
class CliNew : public ::testing::Test {
protected:
    QString searchPath(const QString& name) const {
        return dir.path() + u'/' + name + QStringLiteral(".mdb");
    }
    // The name is handed over as it is, so an empty one reaches the program as an empty argument.
    // The folder option comes last and keeps the file inside this test's own folder.
    CliResult make(const QString& name, const QStringList& options) {
        return runCli(QStringList{QStringLiteral("new"), name} + options +
                      QStringList{QStringLiteral("--folder"), dir.path()});
    }

    // GoogleTest builds a new fixture for each test and QTemporaryDir removes its folder at the
    // end, so short names such as "s" or "p" cannot meet a file of another test.
    QTemporaryDir dir;
};

// One --keyword option as typed, with the keyword and the importance that must be stored for it:
// "silk:7.5" has to come back as "silk" with 8.
struct PriorityCase {
    const char* name;
    const char* option; // --keyword
    const char* keyword;
    int importance;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const PriorityCase& c, std::ostream* out) { *out << c.name; }
};

// CliNew is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CliNewPriority : public CliNew, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(CliNewPriority, IsReadAsTheKeywordWindowReadsIt) {
    const PriorityCase& c = GetParam();
    const CliResult made =
        make(QStringLiteral("p"), {QStringLiteral("--url"), QStringLiteral("example.com"),
                                   QStringLiteral("--keyword"), QString::fromUtf8(c.option)});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    // The stored form is the keyword, a colon and the importance, so the option "silk:" is
    // expected as "silk::5". Comparing the whole vector also demands that the option made exactly
    // one keyword.
    EXPECT_EQ(
        storedKeywords(searchPath(QStringLiteral("p"))),
        std::vector<QString>{QString::fromUtf8(c.keyword) + u':' + QString::number(c.importance)});
}

// The text after the last colon is a priority only if it starts as a number; otherwise the whole
// option is the keyword and the importance is 5. A number outside 1 to 10 still takes the colon
// and itself off the keyword, but counts as 5. The range is checked before rounding: 10.01 gives
// 5, though it would round to 10. Only the last colon divides, so "localhost:8080:5" keeps
// "localhost:8080" as its keyword, while "localhost:8080" loses its port.
INSTANTIATE_TEST_SUITE_P(
    Priorities, CliNewPriority,
    ::testing::Values(
        PriorityCase{"NoneIsFive", "silk", "silk", 5},
        PriorityCase{"NothingAfterTheColonIsPartOfTheKeyword", "silk:", "silk:", 5},
        PriorityCase{"OneStays", "silk:1", "silk", 1},
        PriorityCase{"TenStays", "silk:10", "silk", 10},
        PriorityCase{"ZeroIsFive", "silk:0", "silk", 5},
        PriorityCase{"ElevenIsFive", "silk:11", "silk", 5},
        PriorityCase{"NegativeIsFive", "silk:-2", "silk", 5},
        PriorityCase{"JustAboveTenIsFive", "silk:10.01", "silk", 5},
        PriorityCase{"HalfRoundsToEven", "silk:7.5", "silk", 8},
        PriorityCase{"LettersAfterANumberStay", "silk:7th", "silk", 7},
        PriorityCase{"BlanksBetweenDigitsAreIgnored", "silk:1 0", "silk", 10},
        PriorityCase{"HexIsAPriority", "silk:&HA", "silk", 10},
        PriorityCase{"ALetterAfterTheColonIsPartOfTheKeyword", "silk:high", "silk:high", 5},
        PriorityCase{"BlanksAfterTheColonArePartOfTheKeyword", "silk: ", "silk: ", 5},
        PriorityCase{"BlanksInTheWordStay", " raw silk :3", " raw silk ", 3},
        PriorityCase{"ColonsInTheKeywordBeforeAPriority", "std::vector:8", "std::vector", 8},
        PriorityCase{"ColonsInTheKeywordWithoutAPriority", "std::vector", "std::vector", 5},
        PriorityCase{"ATrailingColonIsPartOfTheKeyword", "http:", "http:", 5},
        PriorityCase{"AColonAloneIsAKeyword", ":", ":", 5},
        PriorityCase{"ANumberOutOfRangeIsStillAPriority", "a:11", "a", 5},
        PriorityCase{"APortIsReadAsAPriority", "localhost:8080", "localhost", 5},
        PriorityCase{"APriorityKeepsAKeywordEndingInColonAndNumber", "localhost:8080:5",
                     "localhost:8080", 5},
        PriorityCase{"NonAsciiKeywordWithAColon", "caf\xc3\xa9:cr\xc3\xa8me:9",
                     "caf\xc3\xa9:cr\xc3\xa8me", 9}),
    [](const ::testing::TestParamInfo<PriorityCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and each name once in the
        // suite, so a new case needs a name of that kind.
        return std::string(info.param.name);
    });

TEST_F(CliNew, StartingURLsFollowTheHttpRuleInTheOrderGiven) {
    const CliResult made = make(
        QStringLiteral("urls"),
        {QStringLiteral("--url"), QStringLiteral("www.example.com/start"), QStringLiteral("--url"),
         QStringLiteral("HTTP://Example.com/Keep"), QStringLiteral("--url"),
         QStringLiteral("https://secure.example.org/"), QStringLiteral("--url"),
         QStringLiteral("ftp://files.example.net/"), QStringLiteral("--keyword"),
         QStringLiteral("spider:8"), QStringLiteral("--keyword"), QStringLiteral("web")});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    // Success prints the path of the new file as the single line on standard output, and nothing
    // on standard error.
    EXPECT_EQ(made.outLines(), std::vector<QString>{searchPath(QStringLiteral("urls"))});
    EXPECT_TRUE(made.err.isEmpty()) << made.err.toStdString();
    EXPECT_EQ(storedLinks(searchPath(QStringLiteral("urls"))),
              (std::vector<QString>{
                  QStringLiteral("http://www.example.com/start starting=1 relevance=0 unvisited"),
                  QStringLiteral("HTTP://Example.com/Keep starting=1 relevance=0 unvisited"),
                  QStringLiteral("https://secure.example.org/ starting=1 relevance=0 unvisited"),
                  QStringLiteral("http://ftp://files.example.net/ starting=1 relevance=0 "
                                 "unvisited")}));
    // Keywords keep the order of their options as well, and "web", given without a number, gets 5.
    EXPECT_EQ(storedKeywords(searchPath(QStringLiteral("urls"))),
              (std::vector<QString>{QStringLiteral("spider:8"), QStringLiteral("web:5")}));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("urls.mdb")});
}

TEST_F(CliNew, BlanksAroundAStartingURLAreDropped) {
    const CliResult made = make(QStringLiteral("blanks"),
                                {QStringLiteral("--url"), QStringLiteral("  http://h.example/ "),
                                 QStringLiteral("--url"), QStringLiteral("\tsite.example/a b\n"),
                                 QStringLiteral("--keyword"), QStringLiteral("web")});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    EXPECT_EQ(storedLinks(searchPath(QStringLiteral("blanks"))),
              (std::vector<QString>{
                  QStringLiteral("http://h.example/ starting=1 relevance=0 unvisited"),
                  QStringLiteral("http://site.example/a b starting=1 relevance=0 unvisited")}));
}

TEST_F(CliNew, AnExistingSearchIsReplacedOnlyWithForce) {
    const QStringList first{QStringLiteral("--url"), QStringLiteral("first.example"),
                            QStringLiteral("--keyword"), QStringLiteral("one")};
    const QStringList second{QStringLiteral("--url"), QStringLiteral("second.example"),
                             QStringLiteral("--keyword"), QStringLiteral("two:9")};
    ASSERT_EQ(make(QStringLiteral("s"), first).exitCode, 0);
    const QString path = searchPath(QStringLiteral("s"));
    // Comparing the bytes of the whole file shows a write that would leave the rows as they were.
    const QByteArray before = bytesOf(path);

    const CliResult refused = make(QStringLiteral("s"), second);
    EXPECT_EQ(refused.exitCode, 1) << testing::PrintToString(refused);
    // Standard output stays empty on a refusal; the hint about --force goes to standard error.
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_TRUE(refused.errText().contains(QStringLiteral("--force")))
        << refused.errText().toStdString();
    EXPECT_EQ(bytesOf(path), before);
    // The listing would also show a temporary or journal file left behind by the refused attempt.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("s.mdb")});

    const CliResult replaced = make(QStringLiteral("s"), second + QStringList{"--force"});
    EXPECT_EQ(replaced.exitCode, 0) << testing::PrintToString(replaced);
    EXPECT_EQ(replaced.outLines(), std::vector<QString>{path});
    // Only the second search's link and keyword are left, so --force replaces the file and does
    // not add to it.
    EXPECT_EQ(storedLinks(path), std::vector<QString>{QStringLiteral(
                                     "http://second.example starting=1 relevance=0 unvisited")});
    EXPECT_EQ(storedKeywords(path), std::vector<QString>{QStringLiteral("two:9")});
}

// The search member is the NAME argument given to new; the name member only labels the case.
struct RefusedName {
    const char* name;
    const char* search;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const RefusedName& c, std::ostream* out) { *out << c.name; }
};

class CliNewRefusedName : public CliNew, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(CliNewRefusedName, FailsThroughTheSaveMessageAndMakesNothing) {
    QTemporaryDir outer;
    const QString inner = outer.path() + QStringLiteral("/inner");
    // The searches folder lies one level down, so that a file made for "../escape" would land in
    // the outer folder, where the last check looks, and still be removed with it.
    ASSERT_TRUE(QDir().mkpath(inner));
    const CliResult made =
        runCli({QStringLiteral("new"), QString::fromUtf8(GetParam().search),
                QStringLiteral("--url"), QStringLiteral("example.com"), QStringLiteral("--keyword"),
                QStringLiteral("web"), QStringLiteral("--folder"), inner});
    EXPECT_EQ(made.exitCode, 1) << testing::PrintToString(made);
    const std::vector<QString> lines = made.outLines();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(made);
    // Only the beginning is compared, as the rest of the sentence may differ from case to case.
    // Exactly one line is required first, which also makes lines[0] valid to read.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Save search: a search name cannot")))
        << lines[0].toStdString();
    // The reason is on standard error as well.
    EXPECT_TRUE(made.errText().contains(lines[0].mid(int(qstrlen("Save search: ")))))
        << made.errText().toStdString();
    EXPECT_TRUE(filesIn(inner).isEmpty()) << filesIn(inner).join(u' ').toStdString();
    // The inner folder itself is there, yet the expected list is empty: filesIn tells of files,
    // not of folders.
    EXPECT_EQ(filesIn(outer.path()), QStringList{});
}

// A separator is refused wherever it stands in the name, and the backslash is refused along with
// the slash. The two dot names contain no separator and need cases of their own.
INSTANTIATE_TEST_SUITE_P(Names, CliNewRefusedName,
                         ::testing::Values(RefusedName{"Slash", "../escape"},
                                           RefusedName{"Backslash", "a\\b"},
                                           RefusedName{"Dot", "."}, RefusedName{"DotDot", ".."}),
                         [](const ::testing::TestParamInfo<RefusedName>& info) {
                             return std::string(info.param.name);
                         });

// This message comes without the "Save search: " in front that the other refused names get, so the
// whole line is compared.
TEST_F(CliNew, AnEmptyNameGetsTheWindowsMessage) {
    const CliResult made = make(QString(), {QStringLiteral("--url"), QStringLiteral("example.com"),
                                            QStringLiteral("--keyword"), QStringLiteral("web")});
    EXPECT_EQ(made.exitCode, 1) << testing::PrintToString(made);
    EXPECT_EQ(made.outLines(),
              std::vector<QString>{QStringLiteral("You must enter a search name!")});
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

// A copy of the program in a folder of its own, which is then its program folder.
class CliProgramFolder : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test's body, so no test runs against a
    // half-filled folder.
    void SetUp() override {
        program = dir.path() + QStringLiteral("/spindrel-cli");
        ASSERT_TRUE(QFile::copy(cliPath(), program));
        // The copy needs the original's execute permission, or the process could not be started.
        ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(cliPath())));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SPINDREL_TEMPLATE_FILE),
                                dir.path() + QStringLiteral("/template.mdb")));
    }
    // The user's data folder is a temporary one: a program taken as installed keeps its
    // searches there.
    QProcessEnvironment userData() const {
        // A default-constructed environment is empty, so this one holds XDG_DATA_HOME and nothing
        // else.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        return environment;
    }
    // The program member is read at each call, so a test that moves the executable has to assign
    // the new path before it calls this again.
    CliResult cli(const QStringList& arguments) { return runCli(arguments, program, userData()); }
    QString templateFile() const { return dir.path() + QStringLiteral("/template.mdb"); }

    QTemporaryDir dir;
    QTemporaryDir dataHome;
    QString program;
};

// No command here gets --folder: new has to choose the program's folder, and run and report have
// to look for the bare name in that same folder.
TEST_F(CliProgramFolder, SearchesLiveBesideTheProgramAndAreFoundByName) {
    const CliResult made = cli({QStringLiteral("new"), QStringLiteral("cats"),
                                QStringLiteral("--url"), QStringLiteral("127.0.0.1:9/nothing"),
                                QStringLiteral("--keyword"), QStringLiteral("cat")});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    const QString path = dir.path() + QStringLiteral("/cats.mdb");
    EXPECT_EQ(made.outLines(), std::vector<QString>{path});

    // Nothing listens on port 9: one failed visit, then nothing is left.
    const CliResult ran = cli({QStringLiteral("run"), QStringLiteral("cats")});
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    // A visit that failed still marks the link as visited, with its relevance left at 0.
    EXPECT_EQ(storedLinks(path), std::vector<QString>{QStringLiteral(
                                     "http://127.0.0.1:9/nothing starting=1 relevance=0 visited")});
    const CliResult report = cli({QStringLiteral("report"), QStringLiteral("cats")});
    EXPECT_EQ(report.exitCode, 0) << testing::PrintToString(report);
    // With nothing to list, the report is empty and still counts as a success.
    EXPECT_TRUE(report.out.isEmpty());
}

// SetUp put the template in place, so taking it away leaves the executable as the only file in the
// folder.
TEST_F(CliProgramFolder, WithoutTheTemplateNothingIsMade) {
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/template.mdb")));
    const CliResult made =
        cli({QStringLiteral("new"), QStringLiteral("dogs"), QStringLiteral("--url"),
             QStringLiteral("example.com"), QStringLiteral("--keyword"), QStringLiteral("dog")});
    EXPECT_EQ(made.exitCode, 1) << testing::PrintToString(made);
    // The window's three-line message, as one line.
    EXPECT_EQ(made.outLines(),
              std::vector<QString>{QStringLiteral(
                  "The search database template file 'TEMPLATE.MDB' cannot be found. This file "
                  "must be present in the program folder.")});
    // The search is case-sensitive: standard error has to name the file in small letters, although
    // the message on standard output has it in capitals.
    EXPECT_TRUE(made.errText().contains(QStringLiteral("template.mdb")))
        << made.errText().toStdString();
    // The executable alone is left, so not even an unfinished dogs.mdb remains.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("spindrel-cli")});
}

// The refusal drops the .mdb ending but keeps the letters as typed: "Template.mdb" is named as
// "Template", and "TEMPLATE" stays in capitals.
struct TemplateSpelling {
    const char* given;
    const char* name; // as the refusal names it
    friend void PrintTo(const TemplateSpelling& c, std::ostream* out) { *out << c.given; }
};

class CliTemplateName : public CliProgramFolder,
                        public ::testing::WithParamInterface<TemplateSpelling> {};

// Beside the program the template shares the folder with the searches; even --force does not
// let a search replace it.
TEST_P(CliTemplateName, IsRefusedEvenWithForceAndTheTemplateStaysAsItWas) {
    // Taken before the program runs, so that the comparison at the end covers the template's whole
    // content.
    const QByteArray before = bytesOf(templateFile());
    const CliResult made =
        cli({QStringLiteral("new"), QString::fromLatin1(GetParam().given), QStringLiteral("--url"),
             QStringLiteral("evil.example"), QStringLiteral("--keyword"), QStringLiteral("junk"),
             QStringLiteral("--force")});
    EXPECT_EQ(made.exitCode, 1) << testing::PrintToString(made);
    EXPECT_TRUE(made.errText().contains(
        QStringLiteral("a search cannot be named \"%1\", the name of the template every new "
                       "search is copied from")
            .arg(QString::fromLatin1(GetParam().name))))
        << made.errText().toStdString();
    EXPECT_EQ(bytesOf(templateFile()), before);
    // On a file system that tells capitals from small letters, "TEMPLATE" would make a second file
    // and leave the template's bytes alone; the exact listing rules that out too.
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{QStringLiteral("spindrel-cli"), QStringLiteral("template.mdb")}));
}

INSTANTIATE_TEST_SUITE_P(Spellings, CliTemplateName,
                         ::testing::Values(TemplateSpelling{"template", "template"},
                                           TemplateSpelling{"TEMPLATE", "TEMPLATE"},
                                           TemplateSpelling{"Template.mdb", "Template"},
                                           TemplateSpelling{"template.MDB", "template"}),
                         [](const ::testing::TestParamInfo<TemplateSpelling>& info) {
                             // The spellings cannot serve as test names, because a dot is not
                             // allowed in one, so the cases are numbered from 0.
                             return std::to_string(info.index);
                         });

// Each case brings the SQL that changes the template and the reason the program must give for
// refusing it.
class CliChangedTemplate : public CliProgramFolder,
                           public ::testing::WithParamInterface<TemplateChangeCase> {};

TEST_P(CliChangedTemplate, MakesNoSearchAndSaysHowToMendIt) {
    // The change is made to this fixture's copy; the template that the build made stays as it is
    // for the other tests.
    changeTemplate(templateFile(), GetParam().sql);
    const CliResult made =
        cli({QStringLiteral("new"), QStringLiteral("cats"), QStringLiteral("--url"),
             QStringLiteral("example.com"), QStringLiteral("--keyword"), QStringLiteral("cat")});
    EXPECT_EQ(made.exitCode, 1) << testing::PrintToString(made);
    // The whole of standard error is compared, so a change of wording in the program has to be
    // made here as well. Both texts go into one arg() call, which fills the places in a single
    // pass: a "%2" inside the folder's path would not be taken for a place.
    EXPECT_EQ(made.errText(),
              QStringLiteral("spindrel-cli: the template %1 was changed (%2), and every new "
                             "search would inherit that; nothing was made. Make it again by "
                             "building the program, or reinstall Spindrel.\n")
                  .arg(templateFile(), QString::fromLatin1(GetParam().reason)));
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{QStringLiteral("spindrel-cli"), QStringLiteral("template.mdb")}));
}

// One test is made for each entry of TemplateChanges, so an entry added there is covered here
// without further code, as long as its name is a valid and unique test name.
INSTANTIATE_TEST_SUITE_P(Changes, CliChangedTemplate, ::testing::ValuesIn(TemplateChanges),
                         [](const ::testing::TestParamInfo<TemplateChangeCase>& info) {
                             return std::string(info.param.name);
                         });

// The installed layout, without installing: the program in bin/, the template read-only in
// the data folder beside it. The searches go to the user's data folder, made on first use,
// and are found there by name.
TEST_F(CliProgramFolder, InstalledTheSearchesGoToTheUsersDataFolder) {
    const QString bin = dir.path() + QStringLiteral("/bin");
    // The macro is a string literal holding the way from bin to the data folder, joined to the
    // slash by the preprocessor's neighbour. cleanPath resolves any ".." in the text alone, so the
    // folder does not have to exist yet.
    const QString data = QDir::cleanPath(bin + QStringLiteral("/" SPINDREL_BIN_TO_DATA_FOLDER));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(data));
    // Moved, not copied: no executable or template may stay where SetUp put them, or the layout
    // would still look like a program folder with its template beside it.
    ASSERT_TRUE(QFile::rename(program, bin + QStringLiteral("/spindrel-cli")));
    ASSERT_TRUE(QFile::rename(templateFile(), data + QStringLiteral("/template.mdb")));
    ASSERT_TRUE(QFile::setPermissions(data + QStringLiteral("/template.mdb"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // From here on cli() starts the moved executable.
    program = bin + QStringLiteral("/spindrel-cli");
    // The test does not make this folder, so the first new has to.
    const QString searches = dataHome.path() + QStringLiteral("/spindrel");

    const CliResult made = cli({QStringLiteral("new"), QStringLiteral("cats"),
                                QStringLiteral("--url"), QStringLiteral("127.0.0.1:9/nothing"),
                                QStringLiteral("--keyword"), QStringLiteral("cat")});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    EXPECT_EQ(made.outLines(), std::vector<QString>{searches + QStringLiteral("/cats.mdb")});
    EXPECT_EQ(filesIn(searches), QStringList{QStringLiteral("cats.mdb")});
    // Nothing was written beside the program.
    EXPECT_EQ(filesIn(bin), QStringList{QStringLiteral("spindrel-cli")});
    // The keyword was stored, so the new search can be written although the template it was copied
    // from is read-only.
    EXPECT_EQ(storedKeywords(searches + QStringLiteral("/cats.mdb")),
              std::vector<QString>{QStringLiteral("cat:5")});

    // A second process, given only the name, has to arrive at the same folder.
    const CliResult shown = cli({QStringLiteral("show"), QStringLiteral("cats")});
    EXPECT_EQ(shown.exitCode, 0) << testing::PrintToString(shown);
    // The help runs with the same XDG_DATA_HOME, so the folder it prints has to be the one that
    // the search went to.
    const CliResult help = cli({QStringLiteral("--help")});
    // The help is wrapped to the terminal's width.
    EXPECT_TRUE(QString::fromUtf8(help.out).simplified().contains(
        QStringLiteral("your folder of searches (%1)").arg(searches)))
        << help.out.toStdString();
}

} // namespace
} // namespace spindrel::test
