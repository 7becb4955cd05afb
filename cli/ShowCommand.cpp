#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/ExitStatus.h"
#include "cli/SearchLocation.h"
#include "failure/Failure.h"
#include "search/SearchFile.h"
#include "search/VisitReasons.h"
#include "store/Connection.h"

namespace spindrel::cli {

namespace {

QString indented(const QString& line) {
    return QStringLiteral("  ") + line + u'\n';
}

// Everything show prints, read while the file is open; the file is let go before any of it is
// written.
QString showText(search::SearchFile& file) {
    const std::optional<search::CrawlPolicy> policy = file.policy();
    QString text;
    if (policy) {
        text += QStringLiteral("policy:\n");
        for (const QString& line : PolicyText(*policy).split(u'\n', Qt::SkipEmptyParts))
            text += indented(line);
    } else {
        text += QStringLiteral("policy: none (as the windows save a search: every link, no "
                               "robots.txt, 1001 pages a run)\n");
    }
    file.openKeywords();
    text += QStringLiteral("keywords:\n");
    for (const search::Keyword& keyword : file.keywords())
        text += indented(QStringLiteral("%1 (%2)").arg(keyword.text).arg(keyword.importance));
    text += QStringLiteral("starting URLs:\n");
    for (const QString& url : file.startingUrls())
        text += indented(url);
    const store::LinkCounts counts = file.linkCounts();
    text += QStringLiteral("links: %1 visited, %2 unvisited")
                .arg(counts.links - counts.unvisited)
                .arg(counts.unvisited);
    // A file no run has kept records in cannot tell a failed visit from another.
    if (!file.hasVisitRecords())
        return text + u'\n';
    // The failed visits by what the report shows as their reason, in the report's order.
    const search::FailedVisits failed = search::CountFailedVisits(file.visitOutcomes());
    text += QStringLiteral(", %1 failed").arg(failed.count);
    QStringList reasons;
    for (const auto& [reason, count] : failed.byReason)
        reasons << QStringLiteral("%1 %2").arg(count).arg(reason);
    if (!reasons.isEmpty())
        text += QStringLiteral(" (") + reasons.join(QStringLiteral(", ")) + u')';
    return text + u'\n';
}

} // namespace

int ShowSearch(const ShowCommand& command) {
    ConsoleToolkit toolkit;
    const QString programFolder = toolkit.programFolder();
    const QString searchFile =
        SearchFileFor(command.search, SearchFolder(command.folder, programFolder));
    QString text;
    try {
        search::SearchFile file;
        file.open(searchFile, store::OpenMode::Read);
        text = showText(file);
    } catch (const Failure& failure) {
        return SearchUnusable(failure.description(), command.search, searchFile, command.folder,
                              programFolder);
    }
    WriteOut(text);
    return ExitSuccess;
}

} // namespace spindrel::cli
