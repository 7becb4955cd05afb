/*
 * Makes a new search from a command line: the typed name, URLs, keywords and policy settings
 * become a definition, which is checked and then saved, and the outcome becomes an exit status
 * with a path or an error message. The toolkit gets its standing answer to questions first,
 * because both the check and the save are handed that toolkit. Only a saved search ends in
 * ExitSuccess.
 */
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/SearchLocation.h"
#include "search/KeywordEntry.h"
#include "search/SaveSearch.h"
#include "search/StartingURL.h"

namespace spindrel::cli {

namespace {

// The search exactly as the New Search window would save it for the same typing.
search::SearchDefinition definitionOf(const NewCommand& command) {
    search::SearchDefinition definition;
    // "cats.mdb" is the search cats, whose file is cats.mdb, as run and report take it.
    definition.name = SearchName(command.name);
    for (const QString& typed : command.urls)
        definition.startingURLs.push_back(search::StartingURL(typed));
    for (const KeywordOption& typed : command.keywords)
        definition.keywords.push_back({typed.keyword, search::CheckedPriority(typed.priority)});
    // Policy options left out keep the values of NewSearchPolicy, since appliedTo replaces just
    // the settings that were given.
    definition.policy = command.policy.appliedTo(search::NewSearchPolicy());
    return definition;
}

} // namespace

int NewSearch(const NewCommand& command) {
    ConsoleToolkit toolkit;
    // Must come before the toolkit is passed on: nobody is asked at the console, so --force
    // decides the answer in advance.
    toolkit.answerQuestionsWith(command.force ? ui::MessageAnswer::Yes : ui::MessageAnswer::No);
    const search::SearchDefinition definition = definitionOf(command);
    if (!search::CheckDefinition(definition, toolkit)) {
        WriteError(QStringLiteral("the search is not complete; nothing was made."));
        return ExitUnusable;
    }
    const QString programFolder = toolkit.programFolder();
    const search::SaveResult result = search::SaveSearchDefinition(
        definition, toolkit.templateFile(), SearchFolder(command.folder, programFolder), toolkit);
    FlushOut();
    switch (result.outcome) {
    case search::SaveOutcome::Saved:
        WriteOut(result.path + u'\n');
        return ExitSuccess;
    case search::SaveOutcome::KeptExisting:
        WriteError(QStringLiteral("a search named %1 already exists (%2); --force replaces it.")
                       .arg(definition.name, result.path));
        return ExitUnusable;
    case search::SaveOutcome::NoTemplate:
        WriteError(QStringLiteral("the template %1 is missing; build the program, or reinstall it.")
                       .arg(toolkit.templateFile()));
        return ExitUnusable;
    // The one outcome that leaves the switch, to be explained below by the failure text the save
    // returned.
    case search::SaveOutcome::Failed:
        break;
    }
    WriteReasonOnError(result.failure);
    return ExitUnusable;
}

} // namespace spindrel::cli
