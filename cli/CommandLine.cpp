/*
 * Turns the program's argument list into one Command value: a command's settings, a text to show,
 * or a usage error, which the caller then acts on. ParseCommandLine makes a first pass that stops
 * at the command's name, then hands a rebuilt list to that command's parse function. Each of these
 * builds a CommandParser, declares its options, lets it deal with help and the argument count, and
 * then checks the option values one by one, so the first problem found is the one reported. The
 * usage table and the help option are shared by both passes and by the help texts.
 */
#include "cli/CommandLine.h"

#include "cli/HelpText.h"
#include "cli/SearchLocation.h"
#include "search/VisitReasons.h"
#include "toolkit/ProgramFolders.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>
#include <optional>
#include <utility>

namespace spindrel::cli {

namespace {

QString programName() {
    return QCoreApplication::applicationName();
}

// The folder of searches as the help names it: "the program folder" and its path.
QString folderWords() {
    return ui::SearchFolderWords(ui::RunningProgramFolders());
}
// The bare path of the folder, which the help texts print beside folderWords().
QString searchFolder() {
    return ui::RunningProgramFolders().searchFolder;
}

// How each command is called, after the program's name, in the order the help lists them.
struct CommandUsage {
    // The key usageLine() looks for, compared as text.
    const char* command;
    // What follows the program's name. Its line breaks and blanks are printed as they stand, so
    // the indent of a second line does not follow the length of the program's name.
    const char* usage;
};
// A new command needs a row here as well as a branch in ParseCommandLine and a line in
// programHelp. The "help" row is no command: it is there for the last line of ShortUsage(), and
// the word "help" alone is answered as an unknown command.
constexpr CommandUsage Usages[] = {
    {"new", "new NAME --url URL [--url URL ...] --keyword WORD[:PRIORITY]\n"
            "                             [--keyword ...] [policy options] [--folder DIR]\n"
            "                             [--force]"},
    {"run", "run SEARCH [-q|--quiet] [--folder DIR]"},
    {"report", "report SEARCH [-f|--format text|csv|json|html] [--failed]\n"
               "                             [--order asc|desc] [--top N] [--folder DIR]"},
    {"retry", "retry SEARCH [--reason R] [--folder DIR]"},
    {"set", "set SEARCH policy options... [--folder DIR]"},
    {"show", "show SEARCH [--folder DIR]"},
    {"help", "--help | --version | COMMAND --help"}};

// Looks the row up by its text and puts the program's name before it. A command without a row
// gives an empty string, and its help would then show "Usage: " with nothing after it.
QString usageLine(const char* command) {
    for (const CommandUsage& usage : Usages)
        if (std::strcmp(usage.command, command) == 0)
            return programName() + u' ' + QString::fromUtf8(usage.usage);
    return {};
}

// Both passes make their --folder here, so the name is the same in each. ParseCommandLine depends
// on that: it passes a --folder given before the command on to the command's parser, where a
// command that did not add this option would fail with an unknown option.
QCommandLineOption folderOption(const QString& help) {
    return QCommandLineOption(QStringLiteral("folder"), help, QStringLiteral("DIR"));
}

// The help of --folder for the commands that take a SEARCH; new has its own, since it makes the
// file there. arg() with two values fills both places in one pass, so a path that itself holds
// "%2" is printed unchanged.
QString searchFolderHelp() {
    return QStringLiteral("The folder of the search when SEARCH is a name (default: %1, %2).")
        .arg(folderWords(), searchFolder());
}

// Ends the help of each command that takes a SEARCH and is part of the program's help. It is
// joined on after arg() has run on the text before it, so it needs no care for place markers.
const QString SearchArgumentHelp = QStringLiteral(
    "SEARCH is the name of a search in the folder of searches (\"cats\" and \"cats.mdb\" both name "
    "the search cats, in the file cats.mdb), or, when it holds a \"/\", the path of a search "
    "file (./cats.mdb).");

// An ordinary option to Qt: parse() merely records that it was given, and the code here answers
// with a ShowText, so no help is printed and no exit happens inside the parser.
const QCommandLineOption HelpOption{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help.")};

// The parts every command's parser shares: its help option and its one positional argument.
struct CommandParser {
    // Open to the parse functions, which read their option values from it once parse() below has
    // returned nothing.
    QCommandLineParser parser;
    const QCommandLineOption& help = HelpOption;

    // Named, with argument below, in the error about a wrong number of arguments.
    QString command;
    QString argument;
    QString usage;
    QString description;
    // A copy for the help text, since the help lists options from here. The help option is not in
    // it; parse() appends it, so it comes last in the list.
    QList<QCommandLineOption> options;

    // Registers the help option at once, so a command has it even before addOptions(). The usage
    // line is looked up by commandName, which therefore has to match a row of Usages.
    CommandParser(const char* commandName, const QString& argumentName, QString helpText)
        : command(QString::fromLatin1(commandName)), argument(argumentName),
          usage(QStringLiteral("Usage: ") + usageLine(commandName)),
          description(std::move(helpText)) {
        parser.addOption(help);
    }

    // To be called once, before parse(). A second call would add its options to the parser but
    // replace the list kept for the help, which would then leave out the first ones.
    void addOptions(const QList<QCommandLineOption>& commandOptions) {
        parser.addOptions(commandOptions);
        options = commandOptions;
    }

    // What to do instead of the command (show its help, or a usage error), or nothing once the
    // command's one argument is in value.
    std::optional<Command> parse(const QStringList& arguments, QString& value) {
        // The result is kept and not acted on yet, because help comes before any error: "run
        // --help --bogus" shows the help of run, although the parser rejects --bogus.
        const bool parsed = parser.parse(arguments);
        if (parser.isSet(help))
            return ShowText{FormatHelp(usage, description, options + QList{help})};
        if (!parsed)
            return UsageError{parser.errorText()};
        // The first positional argument is the command itself.
        const QStringList positional = parser.positionalArguments();
        // Two entries are the command and its argument, as in "run cats". "run" alone has one
        // entry and reports 0 given; "run cats dogs" has three and reports 2 given.
        if (positional.size() != 2)
            return UsageError{QStringLiteral("%1 takes exactly one %2 (%3 given).")
                                  .arg(command, argument, QString::number(positional.size() - 1))};
        // Written on success only; on the other returns value is as the caller left it.
        value = positional[1];
        return std::nullopt;
    }
};

// A run's or a report's SEARCH, once the rest is read: a usage error when it names nothing, or
// when --folder comes with a path, which it cannot apply to.
std::optional<Command> checkSearch(const QString& search, const QString& folder) {
    // Serves retry, set and show too. parseNew does not call it and hands its NAME on as typed.
    // This check comes first, so a SEARCH that names nothing is reported as such even when
    // --folder is also there.
    if (SearchName(search).isEmpty())
        return UsageError{QStringLiteral("SEARCH \"%1\" names no search: give a search's name or "
                                         "the path of its file.")
                              .arg(search)};
    // An empty folder counts as none given, so "--folder=" with a path passes. "--folder /a
    // ./cats.mdb" is refused, while "--folder /a cats" is fine.
    if (!folder.isEmpty() && IsSearchPath(search))
        return UsageError{QStringLiteral("--folder applies to a search's name, not to the path "
                                         "\"%1\".")
                              .arg(search)};
    return std::nullopt;
}

// Checks in this order: help and argument count, policy options, presence of addresses and
// keywords, then each address and each keyword. Repeated addresses and keywords are kept,
// duplicates included, in the order typed.
Command parseNew(const QStringList& arguments) {
    CommandParser command(
        "new", QStringLiteral("NAME"),
        QStringLiteral(
            "Makes the search NAME: the file NAME.mdb in %2 (or in --folder DIR), "
            "a copy of the template %3 holding the starting URLs and the "
            "keywords, and prints the new file's path. A NAME ending in .mdb names the same "
            "search without it. A name holding \"/\" or \"\\\", and the names \".\" and \"..\", "
            "and the name \"template\" are refused; an existing search is replaced only with "
            "--force.\n\n"
            "A run of the search begins at its starting URLs. An address without http:// or "
            "https:// gets http:// in front of it; blanks around it are dropped.\n\n"
            "A page's score is how often it holds each keyword, weighted by the keyword's "
            "priority from 1 to 10 and averaged over the keywords; a priority outside 1 to 10, "
            "or none, becomes 5.\n\n"
            "The search stays on the hosts of its starting URLs, obeys their robots.txt, "
            "reads each page's links as a browser does (--links html) and visits at most 1001 "
            "pages a run, the most promising link first (--order best-first), unless the "
            "policy options say otherwise; set changes them later.\n\n"
            "Example: %1 new cats --url example.com --keyword cat:8 --keyword kitten")
            .arg(programName(), folderWords(), ui::RunningProgramFolders().templateFile));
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
    // Both places are filled with the default folder; the option itself has no default value, so
    // parsed.folder is empty when it is not given.
    const QCommandLineOption folder =
        folderOption(QStringLiteral("Make the file in DIR instead of %1 (%2).")
                         .arg(folderWords(), searchFolder()));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace a search of the same name."));
    // PolicyOptions() has to be among the options added here, because ReadPolicyOptions() below
    // reads them back from this same parser.
    command.addOptions(QList{url, keyword, folder, force} + PolicyOptions());

    NewCommand parsed;
    // The argument goes straight into parsed.name. A value in instead means the command must not
    // go on, be it for a help text or an error.
    if (std::optional<Command> instead = command.parse(arguments, parsed.name))
        return *instead;
    // Holds either the settings or, as a QString, the message of what is wrong with them. The
    // message has to be ruled out first, since std::get throws when the variant holds the other
    // type.
    std::variant<PolicyEdit, QString> policy = ReadPolicyOptions(command.parser);
    if (const QString* problem = std::get_if<QString>(&policy))
        return UsageError{*problem};
    parsed.policy = std::get<PolicyEdit>(std::move(policy));
    // Blanks around an address are no part of it.
    for (const QString& typed : command.parser.values(url))
        parsed.urls << typed.trimmed();
    // value() gives the last of several --folder options, which is what lets one typed after the
    // command override one typed before it.
    parsed.folder = command.parser.value(folder);
    parsed.force = command.parser.isSet(force);
    const QStringList keywords = command.parser.values(keyword);
    // The parser itself does not know that an option is required, so a missing one is caught here.
    if (parsed.urls.isEmpty() || keywords.isEmpty())
        return UsageError{QStringLiteral("new needs at least one --url and one --keyword.")};
    // Qt compares a null string equal to an empty one, so this finds an address that was empty or
    // became so by trimming: --url "  " ends here, even beside other good addresses.
    if (parsed.urls.contains(QString()))
        return UsageError{QStringLiteral("--url needs an address.")};
    for (const QString& typed : keywords) {
        // The word and its priority are split by the rule in the help of --keyword: "cat:8" is cat
        // with 8. One option without a word refuses the whole command, and the message quotes it
        // as typed, because the split word is empty by then.
        KeywordOption option = search::SplitTypedKeyword(typed);
        if (option.keyword.isEmpty())
            return UsageError{QStringLiteral("--keyword \"%1\" has no word.").arg(typed)};
        parsed.keywords.push_back(std::move(option));
    }
    return parsed;
}

// Takes no policy options: how the search is crawled is changed through set. The search is checked
// after the parser has had its turn, so "run --help" needs no SEARCH.
Command parseRun(const QStringList& arguments) {
    CommandParser command(
        "run", QStringLiteral("SEARCH"),
        QStringLiteral(
            "Crawls the search. Each step visits a link of the search not yet visited (the "
            "first one stored, or the most promising for a search made by new unless set says "
            "--order table): it fetches the page (30 seconds at most), scores it by how often it "
            "holds each "
            "keyword, weighted by the keyword's priority, and adds every link on the page to the "
            "search. Links to other sites are followed in a search without a crawl policy (one "
            "that the spindrel program saved); a search made by new keeps only the links within "
            "its scope (the hosts of its starting URLs unless set says otherwise) and obeys "
            "robots.txt. The run ends when no unvisited link is left, after the search's page "
            "limit (1001 pages unless set says otherwise), or at Ctrl-C. Each visit is stored "
            "whole as it ends; the next run "
            "goes on with the links still unvisited.\n\n"
            "Standard output gets one line per link found, in the order found: \"URL added\" or "
            "\"URL rejected as duplicate\"; and \"Run search: \" with the reason when the search "
            "cannot be used. Standard error shows the progress on a terminal, and at the end a "
            "summary: pages visited, links added, duplicates, failed fetches by reason, seconds, "
            "and why "
            "the run stopped if it did not run out of links. A best-first run of a search of "
            "200,000 links or more says first that it prepares its walk.\n\n"
            "Ctrl-C or SIGTERM ends the run after the page in progress (exit status 130 or 143); "
            "a second Ctrl-C ends it at once. A standard output that can no longer be written "
            "ends it after the page in progress too (exit status 1).\n\n") +
            SearchArgumentHelp);
    // The short and the long name are one option, so isSet(quiet) is true for either.
    const QCommandLineOption quiet(
        QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Leave out the lines of the links (\"... added\", \"... rejected as "
                       "duplicate\")."));
    const QCommandLineOption folder = folderOption(searchFolderHelp());
    command.addOptions({quiet, folder});

    RunCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.search))
        return *instead;
    parsed.quiet = command.parser.isSet(quiet);
    parsed.folder = command.parser.value(folder);
    if (std::optional<Command> instead = checkSearch(parsed.search, parsed.folder))
        return *instead;
    return parsed;
}

// The format is read before --failed is checked, because the two are refused together for html.
// Format and order names are compared exactly, so "CSV" is an unknown format.
Command parseReport(const QStringList& arguments) {
    CommandParser command(
        "report", QStringLiteral("SEARCH"),
        QStringLiteral("Lists the pages of the search whose relevance (their keyword score, "
                       "0 to 20 for priorities of 1 to 10) is above zero, lowest first, and "
                       "pages of equal relevance in the order they were found, each with its "
                       "title and the count of each keyword where the visit was recorded. "
                       "With --failed, lists the visits that fetched no page instead, with "
                       "their reasons. Never changes the file.\n\n") +
            SearchArgumentHelp);
    // The default "text" makes value(format) return a known name when the option is absent, so the
    // comparisons below need no case of their own for that. The default "asc" of --order does the
    // same.
    const QCommandLineOption format(
        QStringList{QStringLiteral("f"), QStringLiteral("format")},
        QStringLiteral("text: one \"URL (relevance)\" per line, then the title and the counts "
                       "(the default); csv: the columns url, relevance and searched (the time "
                       "of the visit), then title and one column per keyword, under a header "
                       "line; json: an array of objects with url, relevance, searched, title "
                       "and counts; html: one self-contained page with the keywords, a "
                       "summary, a histogram of relevance and the pages, highest first."),
        QStringLiteral("FORMAT"), QStringLiteral("text"));
    const QCommandLineOption failed(
        QStringLiteral("failed"),
        QStringLiteral("List the failed visits and their reasons (text, csv or json)."));
    const QCommandLineOption order(QStringLiteral("order"),
                                   QStringLiteral("asc: lowest relevance first (the default); "
                                                  "desc: highest first."),
                                   QStringLiteral("ORDER"), QStringLiteral("asc"));
    // Has no default, so the code asks isSet() before it reads a number; without --top, parsed.top
    // keeps the value a ReportCommand starts with.
    const QCommandLineOption top(
        QStringLiteral("top"),
        QStringLiteral("Only the N pages of highest relevance (with --failed: the first N)."),
        QStringLiteral("N"));
    const QCommandLineOption folder = folderOption(searchFolderHelp());
    command.addOptions({format, failed, order, top, folder});

    ReportCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.search))
        return *instead;
    parsed.folder = command.parser.value(folder);
    if (std::optional<Command> instead = checkSearch(parsed.search, parsed.folder))
        return *instead;
    const QString name = command.parser.value(format);
    if (name == QStringLiteral("text"))
        parsed.format = ReportFormat::Text;
    else if (name == QStringLiteral("csv"))
        parsed.format = ReportFormat::Csv;
    else if (name == QStringLiteral("json"))
        parsed.format = ReportFormat::Json;
    else if (name == QStringLiteral("html"))
        parsed.format = ReportFormat::Html;
    else
        return UsageError{
            QStringLiteral("unknown report format \"%1\": use text, csv, json or html.").arg(name)};
    parsed.failed = command.parser.isSet(failed);
    // Refused here, before the search is used at all. The test needs parsed.format, so it has to
    // stay after the comparisons above.
    if (parsed.failed && parsed.format == ReportFormat::Html)
        return UsageError{QStringLiteral("--failed lists as text, csv or json; the html report "
                                         "holds the failures in its summary.")};
    // "asc" sets nothing and leaves descending as a ReportCommand starts with it; a word that is
    // neither of the two is an error and does not fall back to the default.
    const QString ordering = command.parser.value(order);
    if (ordering == QStringLiteral("desc"))
        parsed.descending = true;
    else if (ordering != QStringLiteral("asc"))
        return UsageError{QStringLiteral("unknown order \"%1\": use asc or desc.").arg(ordering)};
    if (command.parser.isSet(top)) {
        bool ok = false;
        // ok turns false for text that is no whole decimal number, such as "ten" or "1.5", for an
        // empty value and for a number too large for 64 bits. "-1" does convert, so it takes the
        // second test to refuse it; 0 is accepted.
        parsed.top = command.parser.value(top).toLongLong(&ok);
        if (!ok || parsed.top < 0)
            return UsageError{QStringLiteral("--top takes a number of pages, 0 or more, not "
                                             "\"%1\".")
                                  .arg(command.parser.value(top))};
    }
    return parsed;
}

// Without --reason, parsed.reason and parsed.status keep the values a RetryCommand starts with,
// which stand for every failure.
Command parseRetry(const QStringList& arguments) {
    CommandParser command(
        "retry", QStringLiteral("SEARCH"),
        QStringLiteral("Makes the links whose visit failed unvisited again, so that the next "
                       "run fetches them again, as on a first visit: their rows, their records "
                       "and their messages. Only visits of a run that kept records count; the "
                       "search must not be running.\n\nReasons: %1; a number N stands for "
                       "\"status\" with that status only.\n\n")
                .arg(search::FailureReasons().join(QStringLiteral(", "))) +
            SearchArgumentHelp);
    const QCommandLineOption reason(
        QStringLiteral("reason"),
        QStringLiteral("Only the failures of this reason (default: every failure)."),
        QStringLiteral("R"));
    const QCommandLineOption folder = folderOption(searchFolderHelp());
    command.addOptions({reason, folder});

    RetryCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.search))
        return *instead;
    parsed.folder = command.parser.value(folder);
    if (std::optional<Command> instead = checkSearch(parsed.search, parsed.folder))
        return *instead;
    if (command.parser.isSet(reason)) {
        // Blanks at the ends and capitals make no difference here, unlike in the format and order
        // of report. The error below still quotes the value as it was typed.
        const QString given = command.parser.value(reason).trimmed().toLower();
        bool isNumber = false;
        const long status = given.toLong(&isNumber);
        // A number is tried before the names: "404" becomes the HttpStatus reason with status 404.
        // "0" and "-5" are numbers but no status, so they go on to the list of names and are
        // refused unless it holds them.
        if (isNumber && status > 0) {
            // Both fields go together: the reason alone does not say which status is meant.
            parsed.reason = search::reason::HttpStatus;
            parsed.status = status;
        } else if (search::FailureReasons().contains(given)) {
            // Leaves parsed.status alone, so a reason given by its name is not narrowed to one
            // status.
            parsed.reason = given;
        } else {
            return UsageError{QStringLiteral("unknown reason \"%1\": use one of %2, or an "
                                             "HTTP status.")
                                  .arg(command.parser.value(reason),
                                       search::FailureReasons().join(QStringLiteral(", ")))};
        }
    }
    return parsed;
}

// Collects just the settings that were typed; merging them with what the search already has is
// left to whoever carries out the SetCommand.
Command parseSet(const QStringList& arguments) {
    CommandParser command(
        "set", QStringLiteral("SEARCH"),
        QStringLiteral("Changes how the search is crawled, from its next run on, and prints the "
                       "policy as it now is. Settings not given keep their value; a search "
                       "without a policy (one saved by the windows) starts from what it is "
                       "crawled with: every link, no robots.txt, 1001 pages a run, links "
                       "read literally.\n\n") +
            SearchArgumentHelp);
    const QCommandLineOption folder = folderOption(searchFolderHelp());
    command.addOptions(QList{folder} + PolicyOptions());

    SetCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.search))
        return *instead;
    parsed.folder = command.parser.value(folder);
    if (std::optional<Command> instead = checkSearch(parsed.search, parsed.folder))
        return *instead;
    std::variant<PolicyEdit, QString> policy = ReadPolicyOptions(command.parser);
    if (const QString* problem = std::get_if<QString>(&policy))
        return UsageError{*problem};
    parsed.policy = std::get<PolicyEdit>(std::move(policy));
    // "set cats --folder /a" ends here, as --folder is no policy option. parseNew accepts an empty
    // edit, because a new search can do with the defaults.
    if (parsed.policy.isEmpty())
        return UsageError{QStringLiteral("set needs at least one policy option.")};
    return parsed;
}

// The plainest of the commands: --folder is its one option besides help, so the result is no more
// than the search and its folder.
Command parseShow(const QStringList& arguments) {
    CommandParser command(
        "show", QStringLiteral("SEARCH"),
        QStringLiteral("Prints how the search is crawled, its keywords, its starting URLs and "
                       "how many of its links were visited and are still unvisited. Never "
                       "changes the file.\n\n") +
            SearchArgumentHelp);
    const QCommandLineOption folder = folderOption(searchFolderHelp());
    command.addOptions({folder});

    ShowCommand parsed;
    if (std::optional<Command> instead = command.parse(arguments, parsed.search))
        return *instead;
    parsed.folder = command.parser.value(folder);
    if (std::optional<Command> instead = checkSearch(parsed.search, parsed.folder))
        return *instead;
    return parsed;
}

// The caller passes the options of the first pass, so the list matches what may stand before a
// command. Each piece with place markers gets its own arg() before the pieces are joined: %1 is
// the folder's words in the first and the program's name in the last. The command list is aligned
// by hand, with line breaks of its own.
QString programHelp(const QList<QCommandLineOption>& options) {
    return FormatHelp(
        ShortUsage(),
        QStringLiteral(
            "Spindrel crawls the web and ranks the pages it visits by keywords. A search is a "
            "set of starting URLs and keywords, each keyword with a priority from 1 to 10, kept "
            "with every link found in one file, NAME.mdb, in %1 (%2) unless "
            "--folder names another.\n\n%3\n\n"
            "Commands:\n"
            "  new NAME       make a search from starting URLs and keywords\n"
            "  run SEARCH     crawl it: visit its unvisited links, score each page by the\n"
            "                 keywords and add the page's links: for a search made by new,\n"
            "                 those on the hosts of its starting URLs (set changes the\n"
            "                 scope); for one saved by the spindrel program, those to other\n"
            "                 sites too; at most 1001 pages a run (set changes the limit),\n"
            "                 and the next run goes on\n"
            "  report SEARCH  list the pages whose relevance is above zero, lowest first\n"
            "  retry SEARCH   make the links whose visit failed unvisited again\n"
            "  set SEARCH     change how it is crawled: scope, robots.txt, delay, limit,\n"
            "                 link reader, order\n"
            "  show SEARCH    print its policy, keywords, starting URLs and counts\n\n")
                .arg(folderWords(), searchFolder(), ui::SearchFolderRule()) +
            SearchArgumentHelp +
            QStringLiteral(
                "\n\n\"%1 COMMAND --help\" describes a command.\n\n"
                "Exit status: 0 when the command did its work; 1 when the search cannot be "
                "made or used, or standard output cannot be written; 2 for a command line that "
                "cannot be understood; 130 or 143 after Ctrl-C or SIGTERM.")
                .arg(programName()),
        options);
}

} // namespace

// One line for each row of Usages, each ending in a line break. The first begins with "Usage: "
// and the others with seven blanks, the width of that word and its blank, so the program names
// stand in one column.
QString ShortUsage() {
    QString usage = QStringLiteral("Usage: ");
    // The test for the first row compares pointers, not text. That is enough, because each row has
    // a different literal and the loop walks the table by reference.
    for (const CommandUsage& command : Usages)
        usage += (command.command == Usages[0].command ? QString() : QStringLiteral("       ")) +
                 usageLine(command.command) + u'\n';
    return usage;
}

// The first argument is the program's own name, as in QCoreApplication::arguments(). For "spindrel
// --folder /a run cats -q" the first pass leaves "run cats -q" as positional, and parseRun gets
// "spindrel run --folder=/a cats -q".
Command ParseCommandLine(const QStringList& arguments) {
    // The first pass finds the command; everything after it is the command's own.
    QCommandLineParser top;
    // Without this mode the first pass would also read the options after the command and fail on
    // those it does not know, such as --url or --quiet.
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption& help = HelpOption;
    const QCommandLineOption folder =
        folderOption(QStringLiteral("The folder of searches, for every command (default: %1, %2).")
                         .arg(folderWords(), searchFolder()));
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's name and version."));
    top.addOptions({folder, help, version});
    // Fails for options before the command; those after it are still unread and are judged by the
    // command's parser.
    if (!top.parse(arguments))
        return UsageError{top.errorText()};
    const QStringList positional = top.positionalArguments();
    // Comes before help and before the command, so "--version run cats" prints the version and
    // runs nothing. After a command, --version is not seen here and is an unknown option to that
    // command's parser.
    if (top.isSet(version))
        return ShowText{programName() + u' ' + QCoreApplication::applicationVersion() + u'\n'};
    // Help without a command is the program's help. With a command it is passed on further down
    // and becomes the help of that command.
    if (positional.isEmpty()) {
        if (top.isSet(help))
            return ShowText{programHelp({folder, help, version})};
        return UsageError{QStringLiteral("no command given.")};
    }

    // The command's parser skips its first entry as the program's name, so that entry has to be
    // put back before the positional arguments. Index 2, where --folder goes in, is then the place
    // right after the command and before all that was typed after it. Joined by "=", the folder
    // stays one argument even if it begins with a dash.
    QStringList commandArguments{arguments.value(0)};
    commandArguments += positional;
    // Given before the command, --folder is the command's own; one given after it wins.
    if (top.isSet(folder))
        commandArguments.insert(2, QStringLiteral("--folder=") + top.value(folder));
    // "--help run" is thus answered like "run --help". The missing SEARCH does no harm, as
    // CommandParser looks for help before it counts arguments.
    if (top.isSet(help))
        commandArguments << QStringLiteral("--help");
    // The list is not empty at this point, and it is not changed again, so the reference stays
    // valid. The names are matched exactly, capitals included.
    const QString& name = positional.front();
    if (name == QStringLiteral("new"))
        return parseNew(commandArguments);
    if (name == QStringLiteral("run"))
        return parseRun(commandArguments);
    if (name == QStringLiteral("report"))
        return parseReport(commandArguments);
    if (name == QStringLiteral("retry"))
        return parseRetry(commandArguments);
    if (name == QStringLiteral("set"))
        return parseSet(commandArguments);
    if (name == QStringLiteral("show"))
        return parseShow(commandArguments);
    // The name is quoted as typed. An empty one, from a pair of empty quotes in the shell, also
    // ends here, since it still counts as a positional argument.
    return UsageError{QStringLiteral("unknown command \"%1\".").arg(name)};
}

} // namespace spindrel::cli
