/*
 * Runs a parsed command and turns its outcome into the program's exit status. Main parses the
 * arguments, runCommand passes the result to the function for its type, and Main then flushes
 * standard output, which can still turn a success into a failure.
 */
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ExitStatus.h"

#include <exception>
#include <type_traits>

namespace spindrel::cli {

namespace {

int runCommand(const Command& command) {
    try {
        return std::visit(
            [](const auto& parsed) -> int {
                using Parsed = std::decay_t<decltype(parsed)>;
                // The last branch takes whatever is left, which is UsageError; a new command type
                // without a branch fails to compile there unless it has a message.
                if constexpr (std::is_same_v<Parsed, NewCommand>)
                    return NewSearch(parsed);
                else if constexpr (std::is_same_v<Parsed, RunCommand>)
                    return CrawlSearch(parsed);
                else if constexpr (std::is_same_v<Parsed, ReportCommand>)
                    return ReportSearch(parsed);
                else if constexpr (std::is_same_v<Parsed, RetryCommand>)
                    return RetrySearch(parsed);
                else if constexpr (std::is_same_v<Parsed, SetCommand>)
                    return SetPolicy(parsed);
                else if constexpr (std::is_same_v<Parsed, ShowCommand>)
                    return ShowSearch(parsed);
                else if constexpr (std::is_same_v<Parsed, ShowText>) {
                    WriteOut(parsed.text);
                    return ExitSuccess;
                } else {
                    WriteError(parsed.message);
                    WriteErrorRaw(ShortUsage());
                    return ExitUsage;
                }
            },
            command);
    } catch (const std::exception& failure) {
        // Failures thrown by a command end here, as a message and a status.
        WriteError(QString::fromLocal8Bit(failure.what()));
        return ExitUnusable;
    }
}

} // namespace

int Main(const QStringList& arguments) {
    const int status = runCommand(ParseCommandLine(arguments));
    // Lines that never arrived make the command's work unusable to whoever reads them.
    if (!FlushOut()) {
        const QString cause = TakeOutputFailure();
        if (!cause.isEmpty())
            WriteError(cause);
        // Replaces success alone; a command that already failed keeps its more telling status,
        // such as ExitUsage.
        return status == ExitSuccess ? ExitUnusable : status;
    }
    return status;
}

} // namespace spindrel::cli
