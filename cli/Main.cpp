/*
 * Turns an argument list into an exit status. The parsed command is a variant, and the visitor
 * picks the function or the text that belongs to the alternative it holds. A std::exception that
 * escapes a command ends here as an error message and ExitUnusable.
 */
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ExitStatus.h"

#include <exception>
#include <type_traits>

namespace spindrel::cli {

int Main(const QStringList& arguments) {
    const Command command = ParseCommandLine(arguments);
    try {
        return std::visit(
            [](const auto& parsed) -> int {
                using Parsed = std::decay_t<decltype(parsed)>;
                // The branches are chosen at compile time because the alternatives have different
                // members: parsed.text must not be compiled for a type that lacks it.
                if constexpr (std::is_same_v<Parsed, NewCommand>)
                    return NewSearch(parsed);
                else if constexpr (std::is_same_v<Parsed, RunCommand>)
                    return RunSearch(parsed);
                else if constexpr (std::is_same_v<Parsed, ReportCommand>)
                    return ReportSearch(parsed);
                else if constexpr (std::is_same_v<Parsed, ShowText>) {
                    WriteOut(parsed.text);
                    return ExitSuccess;
                } else {
                    WriteError(parsed.message);
                    WriteErrorBytes(ShortUsage().toUtf8());
                    return ExitUsage;
                }
            },
            command);
    } catch (const std::exception& failure) {
        WriteError(QString::fromLocal8Bit(failure.what()));
        return ExitUnusable;
    }
}

} // namespace spindrel::cli
