#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <variant>

namespace spindrel {

class MainWindow;

// The windows are to be shown, with this search loaded (none when empty).
struct OpenWindows {
    QString searchFile;
    // Qt's own -platform or -display option was given: the user chose where the windows go.
    bool platformChosen = false;
};

// The program only prints a text and ends: help, its version, or a usage error.
struct PrintAndExit {
    QString text;
    int exitCode = 0;
    bool toStandardError = false;
};

using StartRequest = std::variant<OpenWindows, PrintAndExit>;

// Reads the window program's command line (the program's own name first): at most one search
// file, --help, --version, and Qt's own options, which are left for Qt. A relative file name is
// taken from the current folder. Needs no application object, so it works without a display.
StartRequest ParseWindowArguments(const QStringList& arguments);

// A one-line hint when Qt would find no display to show the windows on, else the empty text.
// A platform the user chose (QT_QPA_PLATFORM, -platform or -display) is trusted as it is.
QString MissingDisplayHint(const QProcessEnvironment& environment, bool platformChosen);

// Gives the main window the search named on the command line, as Open Search would.
void LoadStartSearch(MainWindow& window, const OpenWindows& request);

// The whole window program: the command line, the display check, then the main window until
// the program ends. Gives the exit status.
int RunWindowProgram(int argc, char** argv);

} // namespace spindrel
