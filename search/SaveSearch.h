#pragma once

#include "search/CrawlPolicy.h"
#include "search/KeywordEntry.h"

#include <QString>

#include <optional>
#include <vector>

namespace spindrel::ui {
class Toolkit;
}

namespace spindrel::search {

// What defines a search: its name, its starting URLs and its keywords with their priority
// texts, in the order entered.
struct SearchDefinition {
    QString name;
    std::vector<QString> startingURLs;
    std::vector<EnteredKeyword> keywords;
    // How it is crawled; none, as the windows save it, keeps no policy in the file.
    std::optional<CrawlPolicy> policy;
};

// Save's first checks: a name, then at least one starting URL and one keyword. Shows why
// through toolkit and returns false when one fails.
bool CheckDefinition(const SearchDefinition& definition, ui::Toolkit& toolkit);

enum class SaveOutcome {
    Saved,
    KeptExisting, // a search of that name exists and the user chose not to overwrite it
    NoTemplate,   // the template file is missing; nothing was made
    Failed,       // "Save search: " and the reason were shown
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    // The search's file: the one saved, or the existing one that was kept.
    QString path;
    // The reason shown after "Save search: " when the save failed.
    QString failure;
};

// Saves the search as NAME.mdb in searchFolder, a fresh copy of templateFile holding exactly
// the definition's rows. Talks to the user through toolkit: the question
// whether an existing search of that name is to be overwritten, the missing template, and any
// failure ("Save search: " and the reason). A search that is not saved is left as it was.
SaveResult SaveSearchDefinition(const SearchDefinition& definition, const QString& templateFile,
                                const QString& searchFolder, ui::Toolkit& toolkit);

} // namespace spindrel::search
