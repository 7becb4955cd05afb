#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/SearchLocation.h"
#include "failure/Failure.h"
#include "search/SearchFile.h"
#include "store/Connection.h"

namespace spindrel::cli {

int SetPolicy(const SetCommand& command) {
    ConsoleToolkit toolkit;
    const QString programFolder = toolkit.programFolder();
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, programFolder));
    search::CrawlPolicy policy;
    try {
        search::SearchFile file;
        // Opened as a run is, so that a run in progress refuses the change at once instead of
        // keeping it waiting for the file while the run's page is fetched; holding the claim,
        // no run can begin before the change is stored either.
        file.open(searchFile, store::OpenMode::Run);
        // The stored policy is read and replaced under one lock, so that nothing comes between;
        // leaving without the commit gives the change up.
        file.beginVisit();
        // A stored policy that cannot be used is replaced whole by what the options give, save
        // for a stored pattern this program no longer takes: the rest of the policy is kept, and
        // the pattern must be replaced or dropped.
        std::optional<search::CrawlPolicy> stored;
        try {
            stored = file.policy(search::PatternCheck::Unchecked);
        } catch (const Failure&) {
        }
        policy = command.policy.appliedTo(stored.value_or(search::CrawlPolicy()));
        // The patterns given were checked with the other options: one found here was stored.
        if (const std::optional<search::PatternFault> fault = search::PatternsFault(policy)) {
            WriteError(QStringLiteral("the search's %1 pattern cannot be used: %2; give --%1 "
                                      "PATTERN to replace it, or --no-%1 to drop it.")
                           .arg(fault->setting, fault->problem));
            return ExitUsage;
        }
        if (const std::optional<QString> problem =
                search::PolicyProblem(policy, search::PatternCheck::Unchecked)) {
            WriteError(*problem + u'.');
            return ExitUsage;
        }
        file.setPolicy(policy);
        file.commitVisit();
    } catch (const Failure& failure) {
        return SearchUnusable(failure.description(), command.search, searchFile, command.folder,
                              programFolder);
    }
    WriteOut(PolicyText(policy));
    return ExitSuccess;
}

} // namespace spindrel::cli
