/*
 * Decides from the command line whether to print a text and end or to open the main window, and
 * runs the application in the second case. Parsing and the display check work on plain values and
 * come before QApplication, which cannot be constructed without a usable platform. The toolkit is
 * installed before the main window is made and withdrawn after it is destroyed, so the windows can
 * reach it throughout their life.
 */
#include "windows/WindowStart.h"

#include "toolkit/ProgramFolders.h"
#include "windows/Look.h"
#include "windows/MainWindow.h"
#include "windows/QtToolkit.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <cstdio>

namespace spindrel {

namespace {

const QString ExecutableName = QStringLiteral("spindrel");

// Qt's own options, which QApplication takes from the command line itself: accepted here so
// that they reach it, and kept out of the help.
struct QtOption {
    const char* name;
    // Tells the parser to take the next argument along. Were it false for "platform", the word in
    // "-platform offscreen" would be read as the search file.
    bool takesValue;
};
// The size must match the rows: with a row removed and 18 kept, the last element would have a null
// name.
constexpr std::array<QtOption, 18> QtOptions{{{"platform", true},
                                              {"platformpluginpath", true},
                                              {"platformtheme", true},
                                              {"plugin", true},
                                              {"qwindowgeometry", true},
                                              {"qwindowicon", true},
                                              {"qwindowtitle", true},
                                              {"qmljsdebugger", true},
                                              {"session", true},
                                              {"display", true},
                                              {"geometry", true},
                                              {"style", true},
                                              {"stylesheet", true},
                                              {"reverse", false},
                                              {"widgetcount", false},
                                              {"nograb", false},
                                              {"dograb", false},
                                              {"sync", false}}};

QCommandLineOption hiddenQtOption(const QtOption& option) {
    QCommandLineOption qt(QString::fromLatin1(option.name));
    // A value name is what makes QCommandLineOption expect a value; without one it is a plain
    // switch.
    if (option.takesValue)
        qt.setValueName(QStringLiteral("VALUE"));
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    return qt;
}

QString helpText(const QCommandLineParser& parser) {
    // The parser names the program by the path it was started with, or by a placeholder before
    // the application exists: name it as it is known.
    QString help = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    const qsizetype end = help.indexOf(QStringLiteral(" [options]"));
    // In "Usage: /opt/spindrel [options]" the prefix is 7 long and " [options]" starts at 20, so
    // the 13 characters of the path are replaced by the name. A text of another shape is left as
    // it is.
    if (help.startsWith(usage) && end > 0)
        help.replace(usage.size(), end - usage.size(), ExecutableName);
    const ui::ProgramFolders& folders = ui::RunningProgramFolders();
    // Both values go into one arg call, which fills the markers in a single pass; a folder name
    // containing "%2" is thus not taken for a marker.
    help += u'\n' + ui::SearchFolderRule() +
            QStringLiteral("\nNew searches are saved in %1, %2.\n")
                .arg(ui::SearchFolderWords(folders), folders.searchFolder);
    return help + QStringLiteral("\nQt's own options (-platform NAME, -style NAME, ...) are passed "
                                 "to Qt.\nThe windows need a display; without one, use "
                                 "spindrel-cli.\n");
}

// The reason can quote what the user typed. Passing it in the same arg call as the name keeps a
// "%1" inside it from being replaced.
QString usageError(const QString& reason) {
    return QStringLiteral("%1: %2\nUsage: %1 [SEARCH.mdb] | --help | --version\n")
        .arg(ExecutableName, reason);
}

// A variable that is set but empty counts as unset. Only the Unix branch of MissingDisplayHint
// calls this, hence maybe_unused.
[[maybe_unused]] bool isSet(const QProcessEnvironment& environment, const QString& name) {
    return !environment.value(name).isEmpty();
}

} // namespace

StartRequest ParseWindowArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options are single words after one dash ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Spindrel crawls the web from the starting addresses of a search and\n"
                       "ranks the pages it visits by the search's keywords. Opens the main\n"
                       "window, with SEARCH loaded as Open Search would load it."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    // -V as spindrel-cli spells it; -v, which the help once showed, still works unshown.
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version."));
    QCommandLineOption earlierVersion(QStringLiteral("v"));
    earlierVersion.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(earlierVersion);
    for (const QtOption& option : QtOptions)
        parser.addOption(hiddenQtOption(option));
    parser.addPositionalArgument(QStringLiteral("SEARCH"),
                                 QStringLiteral("A search file (NAME.mdb) to load at start."),
                                 QStringLiteral("[SEARCH.mdb]"));

    // parse only reports a failure, whereas QCommandLineParser's process would end the program
    // itself and needs an application object. Usage errors exit with status 2.
    if (!parser.parse(arguments))
        return PrintAndExit{usageError(parser.errorText()), 2, true};
    if (parser.isSet(help))
        return PrintAndExit{helpText(parser), 0, false};
    if (parser.isSet(version) || parser.isSet(earlierVersion))
        return PrintAndExit{ExecutableName + u' ' + QStringLiteral(SPINDREL_VERSION) + u'\n', 0,
                            false};
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return PrintAndExit{
            usageError(QStringLiteral("one search file at most (%1 given).").arg(files.size())), 2,
            true};

    // From the folder /data/x, "../a.mdb" becomes "/data/x/../a.mdb" and then "/data/a.mdb". The
    // file is not looked for here.
    OpenWindows open;
    open.platformChosen =
        parser.isSet(QStringLiteral("platform")) || parser.isSet(QStringLiteral("display"));
    // As the file dialog would give it: a full path. An empty name loads nothing, as a
    // cancelled dialog does.
    if (!files.isEmpty() && !files.front().isEmpty())
        open.searchFile = QDir::cleanPath(QFileInfo(files.front()).absoluteFilePath());
    return open;
}

QString MissingDisplayHint(const QProcessEnvironment& environment, bool platformChosen) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (platformChosen || isSet(environment, QStringLiteral("QT_QPA_PLATFORM")))
        return {};
    // One of the two is enough, since Qt can show windows on X11 or on Wayland.
    if (isSet(environment, QStringLiteral("DISPLAY")) ||
        isSet(environment, QStringLiteral("WAYLAND_DISPLAY")))
        return {};
    // Carries no line end; RunWindowProgram adds it when printing.
    return QStringLiteral("%1: no display found (DISPLAY and WAYLAND_DISPLAY are unset); the "
                          "windows need one - use spindrel-cli, or QT_QPA_PLATFORM=offscreen")
        .arg(ExecutableName);
#else
    Q_UNUSED(environment);
    Q_UNUSED(platformChosen);
    return {};
#endif
}

// An empty name is passed on as well; nothing is filtered here.
void LoadStartSearch(MainWindow& window, const OpenWindows& request) {
    window.loadSearch(request.searchFile);
}

int RunWindowProgram(int argc, char** argv) {
    // Parsing works on this copy, so argv still holds Qt's own options when QApplication reads it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartRequest request = ParseWindowArguments(arguments);
    if (const auto* done = std::get_if<PrintAndExit>(&request)) {
        // The temporary byte array lives until the end of the whole expression, so the pointer
        // stays valid during fputs.
        std::fputs(done->text.toLocal8Bit().constData(), done->toStandardError ? stderr : stdout);
        return done->exitCode;
    }
    const OpenWindows& open = std::get<OpenWindows>(request);
    // Without a display Qt aborts with advice to reinstall; say what is missing instead.
    const QString hint =
        MissingDisplayHint(QProcessEnvironment::systemEnvironment(), open.platformChosen);
    if (!hint.isEmpty()) {
        std::fprintf(stderr, "%s\n", hint.toLocal8Bit().constData());
        return 1;
    }

    // QApplication keeps a reference to argc and removes the options it recognises, so argc and
    // argv must outlive it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(ui::ProgramName);
    QApplication::setApplicationVersion(QStringLiteral(SPINDREL_VERSION));
    ui::useDesignedDefaultFont();
    ui::QtToolkit toolkit;
    ui::setToolkit(&toolkit);
    int status = 0;
    {
        // The inner block destroys the main window while the toolkit is still installed and the
        // application still exists; widgets must not outlive QApplication.
        MainWindow mainWindow;
        LoadStartSearch(mainWindow, open);
        mainWindow.show();
        status = QApplication::exec();
    }
    // The toolkit is a local object, so its address must not stay registered once this function
    // returns.
    ui::setToolkit(nullptr);
    return status;
}

} // namespace spindrel
