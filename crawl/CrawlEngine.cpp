#include "crawl/CrawlEngine.h"

#include "crawl/PageVisit.h"
#include "crawl/WalkAhead.h"
#include "store/ContinueOnFailure.h"
#include "store/Dates.h"
#include "store/Globals.h"
#include "toolkit/Toolkit.h"

#include <QDateTime>

#include <limits>
#include <vector>

namespace spindrel::crawl {

namespace {

QString runConnectionString(const QString& searchFile) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.3.51;") +
           QStringLiteral("Persist Security Info = false;") + QStringLiteral("Data Source = ") +
           searchFile;
}

std::int16_t toInt16(const QVariant& value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok)
        throw store::Failure(store::TypeMismatchCode, QStringLiteral("Type mismatch"));
    if (number < std::numeric_limits<std::int16_t>::min() ||
        number > std::numeric_limits<std::int16_t>::max())
        throw store::Failure(store::OverflowCode, QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(number);
}

// The unvisited links from the current row to the end; 0 when they cannot be read.
std::int64_t unvisitedFrom(store::Recordset& links, const QDateTime& neverSearched) {
    store::ContinueOnFailure mode;
    std::int64_t count = 0;
    mode.step([&] {
        const QString searched = QStringLiteral("searched");
        const bool current = links.Fields(searched).toDateTime() == neverSearched;
        count = (current ? 1 : 0) +
                std::int64_t(links
                                 .PeekNextEqual(searched, QVariant(neverSearched),
                                                links.FieldIndex(searched),
                                                std::numeric_limits<std::size_t>::max())
                                 .size());
    });
    return count;
}

} // namespace

RunResult RunCrawl(const QString& searchFile, RunFrontEnd& frontEnd, fetch::Fetcher& inet,
                   ui::Toolkit& toolkit) {
    using store::Connection;
    using store::Recordset;

    store::ContinueOnFailure mode;
    RunResult result;
    std::int16_t n = 0;
    std::vector<QString> Keywords(1);
    std::vector<std::int16_t> Importances(1, 0);
    std::int32_t pageCounter = 0;

    frontEnd.runStarting();
    // Every pump of the run goes through the walk ahead's toolkit, which notices a cancel.
    WalkAhead ahead(inet, frontEnd, toolkit);
    ui::Toolkit& watched = ahead.toolkit();

    const QString connectionString = runConnectionString(searchFile);
    Globals::dbConn = std::make_shared<Connection>();
    Globals::rsLinks = std::make_shared<Recordset>();
    Globals::rsKeywords = std::make_shared<Recordset>();

    // A file that cannot serve as a search database, or that cannot keep a visit, is reported
    // once, with the reason, and the run then ends as any other.
    auto reportFailure = [&] {
        if (result.failure.isEmpty()) {
            result.failure = mode.lastDescription();
            toolkit.messageBox(QStringLiteral("Run search: ") + result.failure);
        }
    };
    auto openStep = [&](auto&& action) {
        if (!mode.step(action))
            reportFailure();
    };

    openStep([&] {
        store::OpenSearchConnection(*Globals::dbConn, connectionString, store::OpenMode::Run);
    });
    openStep([&] {
        Globals::rsKeywords->Open(QStringLiteral("select * from keywords"), Globals::dbConn, 2, 3,
                                  1);
    });

    Recordset* keywords = Globals::rsKeywords.get();
    for (;;) {
        mode.step([&] {
            if (n == std::numeric_limits<std::int16_t>::max())
                throw store::Failure(store::OverflowCode, QStringLiteral("Overflow"));
            ++n;
        });
        Keywords.resize(n + 1);
        Importances.resize(n + 1, 0);
        mode.step([&] { Keywords[n] = keywords->Fields(QStringLiteral("keyword")).toString(); });
        mode.step(
            [&] { Importances[n] = toInt16(keywords->Fields(QStringLiteral("importance"))); });
        mode.step([&] { keywords->MoveNext(); });
        if (mode.endTest([&] { return keywords->Eof(); }))
            break;
    }
    Globals::rsKeywords.reset();

    openStep([&] {
        Globals::rsLinks->Open(QStringLiteral("Select * from links"), Globals::dbConn, 2, 3, 1);
    });
    Recordset* links = Globals::rsLinks.get();
    mode.step([&] { links->MoveFirst(); });

    const QDateTime neverSearched = store::NeverSearched();
    // Cancel Search pressed in a link box ends the run as the front end's own cancel does.
    bool cancelledInBox = false;
    for (;;) {
        const bool unvisited = mode.condition([&] {
            return links->Fields(QStringLiteral("searched")).toDateTime() == neverSearched;
        });
        if (unvisited) {
            // A visit is stored whole or not at all: its stamp, its relevance and every link
            // it adds are committed together once its last message has been answered. On a
            // file that never opened there is nothing to store, and the visit goes on without.
            const bool storing = Globals::dbConn->isOpen();
            if (storing && !mode.step([&] { Globals::dbConn->BeginTrans(); })) {
                reportFailure();
                break;
            }
            VisitOutcome outcome;
            mode.step(
                [&] { links->Collect(QStringLiteral("searched"), QDateTime::currentDateTime()); });
            mode.step([&] {
                const QString url = links->Fields(QStringLiteral("URL")).toString();
                frontEnd.visitStarting(url);
                ahead.visiting(*links, url, PageLimit - pageCounter);
                outcome = crawl::VisitPage(url, Keywords, Importances, inet, watched);
            });
            ++pageCounter;
            cancelledInBox = cancelledInBox || outcome.searchCancelled;
            frontEnd.pageVisited(pageCounter, outcome);
            mode.step([&] { links->MoveFirst(); });
            if (storing && !mode.step([&] { Globals::dbConn->CommitTrans(); })) {
                // The file is as it was before this visit, and the page will be visited again
                // by the next run; what the run holds in memory is no longer the file's.
                reportFailure();
                break;
            }
        } else {
            // Every further visited link would take a step of its own that only moves on, so
            // the walk steps over all of them in one move.
            mode.step([&] {
                links->MoveNext();
                links->MoveToNextEqual(QStringLiteral("searched"), neverSearched);
            });
        }
        watched.pumpEvents();
        bool cancelled = false;
        bool atLimit = false;
        if (mode.endTest([&] {
                if (links->Eof())
                    return true;
                atLimit = pageCounter > PageLimit;
                if (atLimit)
                    return true;
                cancelled = frontEnd.cancelRequested() || cancelledInBox;
                return cancelled;
            })) {
            result.cancelled = cancelled;
            if (atLimit)
                result.unvisitedLeft = unvisitedFrom(*links, neverSearched);
            result.pageLimitReached = result.unvisitedLeft > 0;
            break;
        }
    }

    ahead.stop();
    frontEnd.runEnding();
    Globals::dbConn.reset();
    Globals::rsLinks.reset();
    result.pages = pageCounter;
    return result;
}

} // namespace spindrel::crawl
