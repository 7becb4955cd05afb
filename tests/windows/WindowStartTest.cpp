// The window program's command line, handled in-process by the same start-up code the program
// runs: a named search is loaded as Open Search loads it, and the rest prints or refuses.
#include "windows/WindowStart.h"
#include "tests/crawl/CrawlFixture.h"
#include "tests/support/LoopbackServer.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace spindrel;

namespace {

// The states come in the order of window.buttons(), and the tests compare them by position and
// number, so adding or moving a button changes the expected lists.
std::vector<bool> enabledButtons(const MainWindow& window) {
    std::vector<bool> states;
    for (const QPushButton* button : window.buttons())
        states.push_back(button->isEnabled());
    return states;
}

// For command lines that should open the windows. If one prints and exits instead, the failure is
// recorded with the printed text and a default OpenWindows is returned, so the calling test goes
// on; ADD_FAILURE is used because an ASSERT cannot stand in a function that returns a value.
OpenWindows opened(const QStringList& arguments) {
    const StartRequest request = ParseWindowArguments(arguments);
    const auto* open = std::get_if<OpenWindows>(&request);
    if (!open) {
        ADD_FAILURE() << arguments.join(u' ').toStdString() << " gave "
                      << std::get<PrintAndExit>(request).text.toStdString();
        return {};
    }
    return *open;
}

class WindowStart : public test::CrawlFixture {};

} // namespace

TEST_F(WindowStart, TheNamedSearchIsLoadedAsOpenSearchLoadsItAndRunSearchCrawlsIt) {
    test::LoopbackServer server;
    // The first page holds the search word twice and links to the second, which has neither the
    // word nor a link, so the crawl has exactly two pages to visit.
    server.page("/", "<html>spindle spindle <a href=\"/next.html\">next</a></html>");
    server.page("/next.html", "<html>nothing here</html>");
    // The file starts with the first page as its one link, so a second row can only come from the
    // crawl.
    test::makeSearchFile(file, {{server.qurl("/"), true}}, {{QStringLiteral("spindle"), 5}});

    LoadStartSearch(window, opened({QStringLiteral("spindrel"), file}));
    EXPECT_EQ(window.windowTitle(), file);
    EXPECT_EQ(window.searchFile(), file);
    // Compared with the window before loading (true, true, false, false, true), only the third
    // button has changed.
    EXPECT_EQ(enabledButtons(window), (std::vector<bool>{true, true, true, false, true}));

    run();
    // The results are read back from the search file, which shows that the crawl stored them there
    // and not just in the window.
    const std::vector<test::LinkRow> links = test::readLinks(file);
    // Must be an ASSERT, since the checks below index both rows.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_NE(links[0].searched, test::NeverSearchedText);
    EXPECT_GT(links[0].relevance, 0);
    EXPECT_EQ(links[1].url, server.qurl("/next.html"));
    EXPECT_NE(links[1].searched, test::NeverSearchedText);
    EXPECT_EQ(folder.toolkit().messages().back().text, QStringLiteral("Done - display report?"));
    EXPECT_EQ(window.windowTitle(), file);
}

TEST_F(WindowStart, NoNameOrAnEmptyOneLoadsNothing) {
    // The second list holds an empty argument behind the program name, which has to count as no
    // file. Both cases use the same window, so the first must leave it untouched for the second.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("spindrel")}, QStringList{QStringLiteral("spindrel"), {}}}) {
        LoadStartSearch(window, opened(arguments));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("No search loaded"));
        EXPECT_TRUE(window.searchFile().isEmpty());
        EXPECT_EQ(enabledButtons(window), (std::vector<bool>{true, true, false, false, true}));
    }
}

TEST(WindowArguments, FileNamesBecomeFullPathsAndQtsOptionsAreLeftForQt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The current directory belongs to the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // Asked for again instead of using folder.path(), because the system may spell the directory
    // differently, for example when a symbolic link is part of the path.
    const QString here = QDir::currentPath();
    // The "sub" folder does not exist, so "sub/../s.mdb" has to be shortened by its text alone.
    // Behind "--" a name may begin with a dash. "-platform" and "-style" take the next argument as
    // their value while "-reverse" takes none, so "/abs/x.mdb" behind it is still the search file.
    // "-display" counts as choosing a platform, "-style" does not.
    const struct {
        QStringList arguments;
        QString searchFile;
        bool platformChosen;
    } cases[] = {
        {{QStringLiteral("s.mdb")}, here + QStringLiteral("/s.mdb"), false},
        {{QStringLiteral("sub/../s.mdb")}, here + QStringLiteral("/s.mdb"), false},
        {{QStringLiteral("/abs/x.mdb")}, QStringLiteral("/abs/x.mdb"), false},
        {{QStringLiteral("--"), QStringLiteral("-dash.mdb")},
         here + QStringLiteral("/-dash.mdb"),
         false},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("s.mdb")},
         here + QStringLiteral("/s.mdb"),
         true},
        {{QStringLiteral("--platform"), QStringLiteral("offscreen")}, QString(), true},
        {{QStringLiteral("-display"), QStringLiteral(":5")}, QString(), true},
        {{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-reverse"),
          QStringLiteral("/abs/x.mdb")},
         QStringLiteral("/abs/x.mdb"),
         false},
    };
    for (const auto& c : cases) {
        // The parser expects the program's name as first argument, as in argv, so it is put before
        // each case.
        const OpenWindows open = opened(QStringList{QStringLiteral("spindrel")} + c.arguments);
        EXPECT_EQ(open.searchFile, c.searchFile) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(open.platformChosen, c.platformChosen) << c.arguments.join(u' ').toStdString();
    }
    // Reached whatever the checks in the loop find, since EXPECT does not leave the test.
    QDir::setCurrent(before);
}

TEST(WindowArguments, HelpAndVersionPrintAndUnknownOptionsOrTwoFilesAreUsageErrors) {
    // Exit code 0 goes with standard output and 2 with standard error. "-h" wins over a file named
    // beside it, and "--help" appears twice to check two parts of its text.
    const struct {
        QStringList arguments;
        int exitCode;
        bool toStandardError;
        const char* textPart;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, false, "Usage: spindrel [options] [SEARCH.mdb]"},
        {{QStringLiteral("-h"), QStringLiteral("s.mdb")}, 0, false, "Open Search"},
        {{QStringLiteral("--version")}, 0, false, "spindrel " SPINDREL_VERSION "\n"},
        {{QStringLiteral("-V")}, 0, false, "spindrel " SPINDREL_VERSION "\n"},
        {{QStringLiteral("-v")}, 0, false, "spindrel " SPINDREL_VERSION "\n"},
        {{QStringLiteral("--help")}, 0, false, "-V, --version"},
        {{QStringLiteral("--folder"), QStringLiteral("d")}, 2, true, "Unknown option 'folder'"},
        {{QStringLiteral("-x"), QStringLiteral("s.mdb")}, 2, true, "Unknown option 'x'"},
        {{QStringLiteral("a.mdb"), QStringLiteral("b.mdb")}, 2, true, "one search file at most"},
        {{QStringLiteral("-platform")}, 2, true, "Missing value after '-platform'"},
    };
    for (const auto& c : cases) {
        const StartRequest request =
            ParseWindowArguments(QStringList{QStringLiteral("spindrel")} + c.arguments);
        const auto* done = std::get_if<PrintAndExit>(&request);
        // Stops the test when the windows would open, since the pointer is used right below.
        ASSERT_NE(done, nullptr) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(done->exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(done->toStandardError, c.toStandardError) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(done->text.contains(QString::fromUtf8(c.textPart))) << done->text.toStdString();
        // A usage error carries the usage line as well as its own message.
        if (c.exitCode == 2) {
            EXPECT_TRUE(done->text.contains(QStringLiteral("Usage: spindrel")))
                << done->text.toStdString();
        }
    }
}

TEST(WindowArguments, TheDisplayHintComesOnlyWhenQtWouldFindNoDisplay) {
    // The hint is due only when DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all unset or
    // empty and no platform option was given. An empty value counts as unset, and XDG_SESSION_TYPE
    // alone does not stand for a display.
    const struct {
        std::vector<std::pair<const char*, const char*>> variables;
        bool platformOption;
        bool hint;
    } cases[] = {
        {{}, false, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, false, true},
        {{{"XDG_SESSION_TYPE", "wayland"}}, false, true},
        {{{"DISPLAY", ":0"}}, false, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, false, false},
        // The user chose a platform: Qt's own message, if any, is the right one.
        {{{"QT_QPA_PLATFORM", "xcb"}}, false, false},
        {{}, true, false},
    };
    for (const auto& c : cases) {
        // Begins empty instead of with the system's variables, so the outcome depends on the row
        // alone and not on the machine the test runs on.
        QProcessEnvironment environment;
        std::string shown;
        for (const auto& [name, value] : c.variables) {
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
            shown += std::string(name) + "=" + value + " ";
        }
        const QString hint = MissingDisplayHint(environment, c.platformOption);
        EXPECT_EQ(!hint.isEmpty(), c.hint) << shown << c.platformOption;
        if (c.hint) {
            EXPECT_TRUE(hint.startsWith(QStringLiteral("spindrel: no display found"))) << shown;
            // The hint is a single line without its line break, though the program's output ends
            // with one.
            EXPECT_FALSE(hint.contains(u'\n'));
        }
    }
}
