// Writes the man pages spindrel(1) and spindrel-cli(1) from the programs' own --help, as the
// installed programs would print it, so that the pages and the help cannot disagree.
#include "cli/CommandLine.h"
#include "toolkit/ProgramFolders.h"
#include "windows/WindowStart.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <variant>

namespace {

// The help as roff that shows it line for line: no filling, and nothing read as a request.
QString roffText(const QString& text) {
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        // Backslashes go first: the hyphen step adds backslashes of its own, which would be
        // escaped again if the order were turned round. "--help" becomes "\-\-help".
        line.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
        // Tested after the escaping, so that the backslash of the zero-width "\&" put in front is
        // not itself escaped.
        if (line.startsWith(u'.') || line.startsWith(u'\''))
            line.prepend(QStringLiteral("\\&"));
        lines << line;
    }
    // Blank lines inside the text stay; those at its end go, so no gap is left before filling
    // resumes. Empty text still gives a well-formed, blank block.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return QStringLiteral(".nf\n") + lines.join(u'\n') + QStringLiteral("\n.fi\n");
}

QString header(const QString& name, const QString& summary) {
    // All four values are filled in by one call, so a "%1" inside a value would not be taken for a
    // place to fill.
    return QStringLiteral(".TH %1 1 \"\" \"Spindrel %2\" \"User Commands\"\n.SH NAME\n%3 \\- %4\n")
        .arg(name.toUpper(), QStringLiteral(SPINDREL_VERSION), name, summary);
}

// Runs the command-line parser in this process. The arguments start with the program name, as in a
// real call; a result other than ShowText gives an empty string.
QString cliHelp(const QStringList& arguments) {
    const spindrel::cli::Command command = spindrel::cli::ParseCommandLine(arguments);
    if (const auto* shown = std::get_if<spindrel::cli::ShowText>(&command))
        return shown->text;
    return {};
}

// The commands the help lists, in its order: the first word of each line of its table.
QStringList commandsOf(const QString& help) {
    // Exactly two spaces, a lower-case word and a space: a line indented further, such as a
    // continued description, does not match.
    static const QRegularExpression row(QStringLiteral("^  ([a-z]+) "));
    QStringList commands;
    const qsizetype table = help.indexOf(QStringLiteral("\nCommands:\n"));
    if (table < 0)
        return commands;
    // 11 is the length of the heading with both its line breaks (1 + 9 + 1), so the first piece is
    // the table's first row.
    for (const QString& line : help.mid(table + 11).split(u'\n')) {
        // The first blank line ends the table, so indented lines of later sections are not taken
        // for commands.
        if (line.isEmpty())
            break;
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch())
            commands << match.captured(1);
    }
    return commands;
}

QString cliPage() {
    const QString program = QStringLiteral("spindrel-cli");
    const QString help = cliHelp({program, QStringLiteral("--help")});
    QString page = header(program, QStringLiteral("make, run and report Spindrel searches without "
                                                  "windows")) +
                   QStringLiteral(".SH DESCRIPTION\n") + roffText(help) +
                   QStringLiteral(".SH COMMANDS\n");
    // Each command found in the main help is asked for its own, as "spindrel-cli COMMAND --help".
    for (const QString& command : commandsOf(help))
        page += QStringLiteral(".SS %1\n").arg(command) +
                roffText(cliHelp({program, command, QStringLiteral("--help")}));
    return page + QStringLiteral(".SH SEE ALSO\n.BR spindrel (1)\n");
}

QString windowPage() {
    // Kept in a variable because shown points into it.
    const spindrel::StartRequest request =
        spindrel::ParseWindowArguments({QStringLiteral("spindrel"), QStringLiteral("--help")});
    const auto* shown = std::get_if<spindrel::PrintAndExit>(&request);
    return header(QStringLiteral("spindrel"),
                  QStringLiteral("crawl the web and rank the pages by a search's keywords")) +
           QStringLiteral(".SH DESCRIPTION\n") + roffText(shown ? shown->text : QString()) +
           QStringLiteral(".SH SEE ALSO\n.BR spindrel\\-cli (1)\n");
}

bool write(const QString& path, const QString& text) {
    QFile file(path);
    // Compares bytes of UTF-8, not characters, so a partial write counts as failure. An existing
    // file is replaced; a missing folder is not created.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER INSTALLED-TEMPLATE\n", argv[0]);
        return 2;
    }
    // Process-wide values, set before either page is built because the help is produced during
    // those calls.
    QCoreApplication::setApplicationName(QStringLiteral("spindrel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SPINDREL_VERSION));
    // The installed programs' folders, in words that hold for every user.
    spindrel::ui::DescribeProgramFoldersAs(
        {true, QStringLiteral("$XDG_DATA_HOME/spindrel"), arguments.at(2)});
    const QString folder = arguments.at(1);
    // A failed first page stops the second from being built; a failed second leaves the first in
    // place.
    if (!write(folder + QStringLiteral("/spindrel-cli.1"), cliPage()) ||
        !write(folder + QStringLiteral("/spindrel.1"), windowPage())) {
        std::fprintf(stderr, "cannot write the man pages in %s\n", qPrintable(folder));
        return 1;
    }
    return 0;
}
