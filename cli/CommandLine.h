#pragma once

#include "cli/PolicyOptions.h"
#include "search/KeywordEntry.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace spindrel::cli {

// A --keyword WORD[:PRIORITY], split as search::SplitTypedKeyword splits it: the keyword as
// typed into the keyword window's keyword box, and the priority text, empty when none was given.
using KeywordOption = search::EnteredKeyword;

// spindrel-cli new NAME --url URL ... --keyword WORD[:PRIORITY] ... [--folder DIR] [--force]
struct NewCommand {
    QString name;     // as given, ".mdb" included
    QStringList urls; // as typed, without the blanks around them
    std::vector<KeywordOption> keywords;
    QString folder; // empty: the program folder
    bool force = false;
    PolicyEdit policy; // applied to search::NewSearchPolicy()
};

// spindrel-cli run SEARCH [-q|--quiet] [--folder DIR]
struct RunCommand {
    QString search;
    QString folder;
    bool quiet = false;
};

enum class ReportFormat { Text, Csv, Json, Html };

// spindrel-cli report SEARCH [-f|--format text|csv|json|html] [--failed] [--order asc|desc]
//                    [--top N] [--folder DIR]
struct ReportCommand {
    QString search;
    QString folder;
    ReportFormat format = ReportFormat::Text;
    bool failed = false;     // the failed visits with their reasons instead of the pages
    bool descending = false; // highest relevance first
    qint64 top = -1;         // at most this many: the highest; -1 for all
};

// spindrel-cli retry SEARCH [--reason R] [--folder DIR]
struct RetryCommand {
    QString search;
    QString folder;
    QString reason;  // a failure key; empty for every failure
    long status = 0; // with the key "status": only this status; 0 for any
};

// spindrel-cli set SEARCH [policy options] [--folder DIR]
struct SetCommand {
    QString search;
    QString folder;
    PolicyEdit policy; // applied to the stored policy
};

// spindrel-cli show SEARCH [--folder DIR]
struct ShowCommand {
    QString search;
    QString folder;
};

// --help or --version: the text to print on standard output.
struct ShowText {
    QString text;
};

// The command line cannot be understood: why, on standard error, with a short usage.
struct UsageError {
    QString message;
};

using Command = std::variant<NewCommand, RunCommand, ReportCommand, RetryCommand, SetCommand,
                             ShowCommand, ShowText, UsageError>;

// Reads the program's arguments (the first is the program itself).
Command ParseCommandLine(const QStringList& arguments);

// A few lines that show how the program is called.
QString ShortUsage();

} // namespace spindrel::cli
