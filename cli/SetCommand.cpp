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
        file.open(searchFile, store::OpenMode::Write);
        // The stored policy is read and replaced under one lock, so that nothing comes between;
        // leaving without the commit gives the change up.
        file.beginVisit();
        // A stored policy that cannot be used is replaced whole by what the options give.
        std::optional<search::CrawlPolicy> stored;
        try {
            stored = file.policy();
        } catch (const Failure&) {
        }
        policy = command.policy.appliedTo(stored.value_or(search::CrawlPolicy()));
        if (const std::optional<QString> problem = search::PolicyProblem(policy)) {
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
