/*
 * Checks what was entered for a new search and stores it as a file, telling the user of problems
 * through the toolkit. CheckDefinition is a separate step that SaveSearchDefinition does not
 * repeat, so a caller runs it first. The save turns a Failure or standard exception into a
 * SaveResult.
 */
#include "search/SaveSearch.h"

#include "failure/Failure.h"
#include "search/SearchDatabase.h"
#include "toolkit/Toolkit.h"

#include <exception>

namespace spindrel::search {

namespace {

SaveResult failed(const QString& reason, ui::Toolkit& toolkit) {
    toolkit.messageBox(QStringLiteral("Save search: ") + reason);
    return {SaveOutcome::Failed, {}, reason};
}

} // namespace

bool CheckDefinition(const SearchDefinition& definition, ui::Toolkit& toolkit) {
    if (definition.name.isEmpty()) {
        toolkit.messageBox(QStringLiteral("You must enter a search name!"));
        return false;
    }
    if (definition.keywords.empty() || definition.startingURLs.empty()) {
        toolkit.messageBox(QStringLiteral("You must enter at least one URL and one keyword"));
        return false;
    }
    return true;
}

SaveResult SaveSearchDefinition(const SearchDefinition& definition, const QString& templateFile,
                                const QString& searchFolder, ui::Toolkit& toolkit) {
    try {
        const QString& name = definition.name;
        // Comes before the path is made: a name such as a/b throws here and ends as Failed, with
        // no file touched.
        CheckSearchName(name);
        const QString path = SearchPath(searchFolder, name);

        // Asked only when a regular file has that name, and before anything is changed, so No
        // leaves it alone and returns its path.
        if (FileExists(path) &&
            toolkit.messageBox(QStringLiteral("A search named ") + name +
                                   QStringLiteral(" already exists. Overwrite it?"),
                               ui::MessageButtons::YesNoDefaultNo,
                               QStringLiteral("Overwrite Search?")) == ui::MessageAnswer::No)
            return {SaveOutcome::KeptExisting, path, {}};

        if (!FileExists(templateFile)) {
            toolkit.messageBox(QStringLiteral("The search database template file 'TEMPLATE.MDB' ") +
                               QStringLiteral("\r\n") +
                               QStringLiteral(" cannot be found. This file must be present ") +
                               QStringLiteral("\r\n") + QStringLiteral("in the program folder."));
            return {SaveOutcome::NoTemplate, {}, {}};
        }

        // The new file is built beside its final place, so that putting it there is a rename.
        CreateSearchDatabase(searchFolder, templateFile, path, definition.startingURLs,
                             definition.keywords, definition.policy);
        // Reached only once the new file has its final name, since CreateSearchDatabase throws
        // when the copy, the writing or the rename fails.
        return {SaveOutcome::Saved, path, {}};
    } catch (const Failure& failure) {
        return failed(failure.description(), toolkit);
    } catch (const std::exception& failure) {
        // Library exceptions such as std::bad_alloc carry plain char text, which is converted
        // before it is shown.
        return failed(QString::fromLocal8Bit(failure.what()), toolkit);
    }
}

} // namespace spindrel::search
