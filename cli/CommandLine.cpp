#include "cli/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <optional>
#include <utility>

namespace spindrel::cli {

namespace {

const QString Description =
    QStringLiteral("Defines, runs and reports Spindrel searches without the windows.\n"
                   "\n"
                   "Commands:\n"
                   "  new NAME     make a new search file from starting URLs and keywords\n"
                   "  run SEARCH   crawl a search as Run Search does; one line per message\n"
                   "  report SEARCH  list the pages whose relevance is above zero\n"
                   "\n"
                   "SEARCH is a path (it holds \"/\" or ends in .mdb) or the name of a search in\n"
                   "the program folder. \"spindrel-cli COMMAND --help\" describes each command.");

const QString FolderHelp =
    QStringLiteral("Folder of the search when SEARCH is a name (default: the program folder).");

const QCommandLineOption HelpOption{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help.")};

// Help names the program as it is known, not by the path it was started with.
QString withProgramName(QString help) {
    const QString started = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
    if (help.startsWith(started))
        help.replace(0, started.size(),
                     QStringLiteral("Usage: ") + QCoreApplication::applicationName());
    return help;
}

// The parts every command's parser shares: its help option and its one positional argument.
struct CommandParser {
    QCommandLineParser parser;
    const QCommandLineOption& help = HelpOption;

    QString command;
    QString argument;

    CommandParser(const QString& commandName, const QString& description,
                  const QString& argumentName, const QString& argumentHelp)
        : command(commandName), argument(argumentName) {
        parser.setApplicationDescription(description);
        parser.addOption(help);
        parser.addPositionalArgument(command, QStringLiteral("The command."), command);
        parser.addPositionalArgument(argument, argumentHelp);
    }

    // What to do instead of the command (show its help, or a usage error), or nothing once the
    // command's one argument is in value.
    std::optional<Command> parse(const QStringList& arguments, QString& value) {
        const bool parsed = parser.parse(arguments);
        if (parser.isSet(help))
            return ShowText{withProgramName(parser.helpText())};
        if (!parsed)
            return UsageError{parser.errorText()};
        // The first positional argument is the command itself.
        const QStringList positional = parser.positionalArguments();
        if (positional.size() != 2)
            return UsageError{QStringLiteral("%1 takes exactly one %2 (%3 given).")
                                  .arg(command, argument, QString::number(positional.size() - 1))};
        value = positional[1];
        return std::nullopt;
    }
};

Command parseNew(const QStringList& arguments) {
    CommandParser command(
        QStringLiteral("new"),
        QStringLiteral("Makes a new search file, NAME.mdb, as Save in the New Search window does:\n"
                       "an address without http:// or https:// gets http:// in front of it; a\n"
                       "priority outside 1 to 10, or none, becomes 5. Prints the new file's path."),
        QStringLiteral("NAME"), QStringLiteral("The search's name."));
    const QCommandLineOption url(QStringLiteral("url"),
                                 QStringLiteral("A starting URL (at least one; repeat for more)."),
                                 QStringLiteral("URL"));
    const QCommandLineOption keyword(
        QStringLiteral("keyword"),
        QStringLiteral("A keyword and its priority from 1 to 10 after the last \":\" (at least "
                       "one; repeat for more). What follows that \":\" is the priority only if it "
                       "begins with a number: \"std::vector:8\" is std::vector with 8, while "
                       "\"std::vector\" and \"http:\" are whole keywords with priority 5. A "
                       "keyword that ends in \":\" and a number needs its priority: "
                       "\"localhost:8080:5\"."),
        QStringLiteral("WORD[:PRIORITY]"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Make the file in DIR instead of the program "
                                                   "folder."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace a search of the same name."));
    command.parser.addOptions({url, keyword, folder, force});

    NewCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.name))
        return *instead;
    parsed.urls = command.parser.values(url);
    parsed.folder = command.parser.value(folder);
    parsed.force = command.parser.isSet(force);
    const QStringList keywords = command.parser.values(keyword);
    if (parsed.urls.isEmpty() || keywords.isEmpty())
        return UsageError{QStringLiteral("new needs at least one --url and one --keyword.")};
    if (parsed.urls.contains(QString()))
        return UsageError{QStringLiteral("--url needs an address.")};
    for (const QString& typed : keywords) {
        KeywordOption option = define::SplitTypedKeyword(typed);
        if (option.keyword.isEmpty())
            return UsageError{QStringLiteral("--keyword \"%1\" has no word.").arg(typed)};
        parsed.keywords.push_back(std::move(option));
    }
    return parsed;
}

Command parseRun(const QStringList& arguments) {
    CommandParser command(QStringLiteral("run"),
                          QStringLiteral("Runs the search as Run Search does. Every message the "
                                         "window would show is a line\non standard output; on a "
                                         "terminal, standard error shows the progress.\nCtrl-C "
                                         "ends the run after the page in progress (exit status "
                                         "130); a second\nCtrl-C ends it at once."),
                          QStringLiteral("SEARCH"), QStringLiteral("A path, or a search's name."));
    const QCommandLineOption quiet(
        QStringLiteral("quiet"),
        QStringLiteral("Leave out the lines of the links (\"... added\", \"... rejected as "
                       "duplicate\")."));
    const QCommandLineOption folder(QStringLiteral("folder"), FolderHelp, QStringLiteral("DIR"));
    command.parser.addOptions({quiet, folder});

    RunCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.search))
        return *instead;
    parsed.quiet = command.parser.isSet(quiet);
    parsed.folder = command.parser.value(folder);
    return parsed;
}

Command parseReport(const QStringList& arguments) {
    CommandParser command(QStringLiteral("report"),
                          QStringLiteral("Lists the pages whose relevance is above zero, lowest "
                                         "first, as the report window\ndoes. Never changes the "
                                         "file."),
                          QStringLiteral("SEARCH"), QStringLiteral("A path, or a search's name."));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("text (one \"URL (relevance)\" per line, the default), csv or json."),
        QStringLiteral("FORMAT"), QStringLiteral("text"));
    const QCommandLineOption folder(QStringLiteral("folder"), FolderHelp, QStringLiteral("DIR"));
    command.parser.addOptions({format, folder});

    ReportCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.search))
        return *instead;
    parsed.folder = command.parser.value(folder);
    const QString name = command.parser.value(format);
    if (name == QStringLiteral("text"))
        parsed.format = ReportFormat::Text;
    else if (name == QStringLiteral("csv"))
        parsed.format = ReportFormat::Csv;
    else if (name == QStringLiteral("json"))
        parsed.format = ReportFormat::Json;
    else
        return UsageError{
            QStringLiteral("unknown report format \"%1\": use text, csv or json.").arg(name)};
    return parsed;
}

} // namespace

QString ShortUsage() {
    const QString program = QCoreApplication::applicationName();
    return QStringLiteral("Usage: %1 new NAME --url URL [--url URL ...] --keyword WORD[:PRIORITY] "
                          "[--keyword ...] [--folder DIR] [--force]\n"
                          "       %1 run SEARCH [--quiet] [--folder DIR]\n"
                          "       %1 report SEARCH [--format text|csv|json] [--folder DIR]\n"
                          "       %1 --help | --version | COMMAND --help\n")
        .arg(program);
}

Command ParseCommandLine(const QStringList& arguments) {
    // The first pass finds the command; everything after it is the command's own.
    QCommandLineParser top;
    top.setApplicationDescription(Description);
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption& help = HelpOption;
    top.addOption(help);
    const QCommandLineOption version = top.addVersionOption();
    top.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("new, run or report."),
                              QStringLiteral("COMMAND [ARGUMENTS]"));
    if (!top.parse(arguments))
        return UsageError{top.errorText()};
    const QStringList positional = top.positionalArguments();
    if (top.isSet(version))
        return ShowText{QCoreApplication::applicationName() + u' ' +
                        QCoreApplication::applicationVersion() + u'\n'};
    if (positional.isEmpty()) {
        if (top.isSet(help))
            return ShowText{withProgramName(top.helpText())};
        return UsageError{QStringLiteral("no command given.")};
    }

    QStringList commandArguments{arguments.value(0)};
    commandArguments += positional;
    if (top.isSet(help))
        commandArguments << QStringLiteral("--help");
    const QString& name = positional.front();
    if (name == QStringLiteral("new"))
        return parseNew(commandArguments);
    if (name == QStringLiteral("run"))
        return parseRun(commandArguments);
    if (name == QStringLiteral("report"))
        return parseReport(commandArguments);
    return UsageError{QStringLiteral("unknown command \"%1\".").arg(name)};
}

} // namespace spindrel::cli
