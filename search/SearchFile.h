#pragma once

#include "search/CrawlPolicy.h"
#include "search/GroupHeads.h"
#include "search/WalkLearning.h"
#include "store/PolicyTable.h"
#include "store/PromiseTable.h"
#include "store/ReportLines.h"
#include "store/UrlHash.h"
#include "store/VisitTable.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace spindrel::store {
class Connection;
class Recordset;
enum class OpenMode;
} // namespace spindrel::store

namespace spindrel {
class ContinueOnFailure;
}

namespace spindrel::search {

// One keyword of a search, as stored.
struct Keyword {
    QString text;
    std::int16_t importance = 0;
};

// One link of the report, as stored.
struct ReportRow {
    QString url;
    qlonglong relevance = 0;
    QDateTime searched; // invalid when the stored stamp cannot be read
};

// What became of a link a visit found.
enum class FoundLink { Added, Duplicate };

// An open search database and everything read from or written to it: its keywords, the walk
// over its links, the report's rows, a new search's rows, and the visits that group writes.
// Whoever opens it owns it; dropping it stores the current link's changes and closes the file.
// Every operation fails with a Failure; on a search that is not open, or whose part in
// question could not be read, every one of them fails, so a caller that goes on after a failure
// meets the same failure at each step.
class SearchFile {
public:
    // How long a file locked by another program is waited for, in seconds.
    static constexpr int LockWaitSeconds = 10;

    SearchFile();
    ~SearchFile();
    SearchFile(SearchFile&&) noexcept;
    SearchFile& operator=(SearchFile&&) noexcept;

    // Opens the search database at path to read it, to write it, or to run it (store::OpenMode
    // and store::Connection say what each allows and what they refuse, and why).
    void open(const QString& path, store::OpenMode mode, int lockWaitSeconds = LockWaitSeconds);
    bool isOpen() const;

    // Reads the keywords; keywords() then gives them.
    void openKeywords();
    // The keywords in stored order, read one row after another the way the crawl reads them:
    // a keyword that cannot be read is the empty text, an importance that cannot be read is 0,
    // and the row is read before the end is tested, so a table without rows (or one that could
    // not be read) gives one empty keyword of importance 0. At most 32767 keywords; beyond
    // that, each row takes the last place in turn. Never fails; releases the keywords' rows.
    std::vector<Keyword> keywords();

    // Reads the links, in stored order, for the walk; the first link is current.
    void openWalk();
    // From here on the walk takes the unvisited link of highest promise first (equal ones in
    // stored order) instead of the first unvisited one: toFirstLink goes to it, and a visit
    // keeps the promise of each link it finds and what the walk learns from the visit (the
    // promise and walk tables, store/PromiseTable.h), in its own transaction. A link's
    // promise is its static promise plus what the walk has learnt of its group
    // (WalkLearning), rebuilt here from the visits stored. Makes the tables ready first; a
    // failure leaves the walk in stored order.
    void walkBestFirst();
    // How many links walkBestFirst goes through, at most.
    std::int64_t linksToPrepare();
    // Walking best-first, what the visited page's relevance says of the links it holds
    // (WalkLearning::pageWeight, once the current visit's relevance is set); the relevance
    // itself otherwise.
    std::int32_t pageWeight(std::int32_t relevance) const;
    // The same for a page not yet visited, as it will be once its visit sets its relevance.
    std::int32_t foreseenPageWeight(std::int32_t relevance) const;
    // From here on, walking best-first, the rows of a group read ahead are read again once the
    // group changes, instead of being kept up to date (as after a failure that may leave them
    // behind the file's): the walk and its reads ahead are the same either way.
    void readChangedGroupsAgainForTesting() { headsFollowRows_ = false; }
    // What the walk has learnt; null unless it walks best-first.
    WalkLearning* learning() const { return learning_.get(); }
    // The walk goes on in stored order, so that the unvisited links after the current one stay
    // the next ones whatever a visit adds.
    bool walkKeepsStoredOrder() const { return !learning_; }
    // True when the walk stands after the last link.
    bool atEnd() const;
    // To the first link in stored order; walking best-first, to the unvisited link of highest
    // promise, or in stored order when no link has one.
    void toFirstLink();
    // From the current link to the next one that was never visited, or to the end.
    void toNextUnvisited();
    bool currentIsUnvisited() const;
    QString currentUrl() const;
    // Walking best-first, the visit of the current link is learnt from once its relevance is
    // set, or as a failed visit of relevance 0 at the next toFirstLink.
    void stampCurrent(const QDateTime& when);
    void setCurrentRelevance(std::int32_t relevance);
    // Relevance 0 for a visit that could not fetch its page (its host's robots.txt could not
    // be read): walking best-first, it is learnt from as a failed visit.
    void setCurrentUnfetched();
    // The URLs of the next at most count links after the current one that were never visited,
    // in walk order, as long as no link changes: the walk's next visits.
    // Walking best-first, keys (when given) gets each one's key in the walk: its group's lift
    // plus its promise.
    std::vector<QString> nextUnvisitedUrls(std::size_t count,
                                           std::vector<std::int64_t>* keys = nullptr);
    // Walking best-first, the group of a link that a page saying said of it would raise once
    // visited, as the walk stands now; none when the visit would not raise it (one visited, or
    // said no more than the walk knows a page said of it before) or its group is not yet known.
    // Its key would then be the group's lift (foreseenLift) plus said plus what its URL says,
    // should it be new.
    std::optional<std::int64_t> foreseenRise(QStringView url, std::int32_t said) const;
    // A group's lift as the walk stands now (walking best-first; 0 otherwise).
    std::int32_t foreseenLift(std::int64_t group) const;
    // How many links were never visited, from the current one to the end (walking best-first,
    // wherever they stand).
    std::int64_t unvisitedFromCurrent() const;
    // Adds a link a visit found as a new, unvisited, non-starting link of relevance 0. Never
    // fails: a link the search already holds is a duplicate; any other failure leaves the
    // search as it was and counts as added. Walking best-first, the link's promise is kept
    // too: what the visited page says of it (found) and what its own URL says (own, asked only
    // for a new link; 0 without it). A duplicate not yet visited keeps the best any page has
    // said of it.
    FoundLink addFoundLink(const QString& url, std::int32_t found = 0,
                           const std::function<std::int32_t(const QString&)>& own = nullptr);
    // The same with what the page says of the link read only when it is needed: a link
    // already visited needs none. least is what the page says of any link it holds (at most
    // found()), known before the link's anchor is read.
    struct FoundPromise {
        std::int32_t least = 0;
        const std::function<std::int32_t()>& exact;
    };
    FoundLink addFoundLink(const QString& url, const FoundPromise& found,
                           const std::function<std::int32_t(const QString&)>& own);

    // A visit is stored whole or not at all: what is written between beginVisit and
    // commitVisit becomes durable at once, and rollbackVisit (or dropping the file) gives it
    // up.
    void beginVisit();
    void commitVisit();
    void rollbackVisit();

    // Every link of relevance above zero, lowest relevance first, equal relevance in the order
    // stored. A relevance that is not a number fails the read; a stamp that cannot be read is
    // left invalid.
    std::vector<ReportRow> reportRows();
    // The same rows, handed to take one at a time without holding them all: a failure comes
    // before the first row. What take raises ends the reading.
    void forEachReportRow(const std::function<void(const ReportRow&)>& take);

    // The command line's report read as it is written out (store::ReportLines.h). Reading
    // every link of the report whose fields may not read, failing on the first that does not
    // as reportRows would: true when there is one, since SQLite then orders such values
    // otherwise than the report reads them.
    bool checkDoubtfulReportRows();
    void forEachReportLine(const store::ReportChoice& choice,
                           const std::function<void(const store::ReportLine&)>& take);
    store::ReportTotals reportTotals();
    std::vector<store::RelevanceCount> linkRelevanceCounts();
    std::vector<store::RelevanceCount> visitRelevanceCounts();
    std::vector<store::OutcomeCount> visitOutcomes();
    void forEachVisitUrl(const std::function<void(const QString&)>& take);
    void forEachVisitRecord(bool failedOnly, qint64 limit,
                            const std::function<void(const store::VisitRecord&)>& take);
    // One read of the file for as long as the snapshot is kept.
    [[nodiscard]] std::unique_ptr<store::ReadSnapshot> holdRead();

    // The rows of a new search: a starting link, and a keyword with its importance as typed
    // (the store turns the text into the stored number).
    void addStartingLink(const QString& url);
    void addKeyword(const QString& keyword, const QString& importance);

    // Visit records (store::VisitTable.h): what became of each visit, kept in a table of
    // their own that a run adds to a file made without it.
    // Stores the record of the visit in progress, in the visit's own transaction; the first
    // one adds the table to a file without it.
    void recordVisit(const store::VisitRecord& record);
    // Whether the file keeps visit records at all.
    bool hasVisitRecords();
    // Puts the links of failed visits back to never visited (see store::ResetFailedVisits).
    qint64 retryFailedVisits(const QString& outcome, long status);

    // The crawl policy and what is shown with it. policy() is the stored policy, or nothing
    // when the file keeps none; it fails when the stored one cannot be used (its patterns
    // aside when they are left unchecked). setPolicy replaces it (within the visit's
    // transaction when one is open).
    std::optional<CrawlPolicy> policy(PatternCheck patterns = PatternCheck::Checked);
    void setPolicy(const CrawlPolicy& policy);
    std::vector<QString> startingUrls();
    store::LinkCounts linkCounts();

private:
    store::Recordset& links() const;

    std::shared_ptr<store::Connection> connection_;
    std::unique_ptr<store::Recordset> links_;
    std::unique_ptr<store::Recordset> keywords_;
    // The table of visits is known to be there (in the visit in progress, or committed).
    bool visitTableReady_ = false;
    // What pages are known to have said of a link at least (a visited link's as the highest
    // number; 0 when nothing is known), so that a link found again and again is not written
    // for what it already has. Stored promises are never lowered, and a visit that is given up
    // ends the run. Kept beside the URLs the walk's recordset knows to be stored, so that a
    // duplicate is looked up once; in a map of its own, emptied when full, where it knows
    // none.
    std::unordered_map<QString, std::int32_t, store::UrlHash, store::UrlEqual> storedPromises_;
    std::int32_t& promiseNoteOf(const QString& url);
    void notePromise(const QString& url, std::int32_t promise);
    // Walking best-first, what a page says of a link the search already holds; note is what
    // is known of it, when the look-up that found the duplicate gave it.
    void raiseFoundAgain(const QString& url, std::int32_t* note, const FoundPromise& found,
                         ContinueOnFailure& mode);

    // The promise rows this run stored, as stored, so that raising or taking one needs no
    // look-up by URL; let go with a visit given up or a step that failed, and filled no
    // further once full.
    std::unordered_map<QString, store::KeptPromise, store::UrlHash, store::UrlEqual> keptRows_;
    void keepRow(const QString& url, const store::KeptPromise& kept);

    // What the walk learns, walking best-first; none in table order.
    std::unique_ptr<WalkLearning> learning_;
    // The visit in progress, walking best-first: its link's row, URL and finder, until it is
    // learnt from.
    struct Visiting {
        std::int64_t place = 0;
        QString url;
        std::int64_t finder = 0;
    };
    std::optional<Visiting> visiting_;
    std::int64_t finder_ = 0; // the page whose links are being stored
    void learnVisit(std::int32_t relevance);
    void refreshGroup(WalkLearning::GroupId group);
    void nextBestUrls(std::size_t count, std::vector<QString>& urls,
                      std::vector<std::int64_t>* keys);
    // The best links of groups as read for fetching ahead, kept up to date as the visits add,
    // raise and take rows; after a failure in one of those steps, a changed group's are read
    // again instead.
    GroupHeads heads_;
    bool headsFollowRows_ = true;
    void rowAdded(WalkLearning::GroupId group, const store::PromisedLink& link);
    // The leading groups' lifts at the last read ahead, and how far they have been moving
    // from one to the next.
    std::unordered_map<WalkLearning::GroupId, std::int64_t> seenLifts_;
    double liftMoves_ = 0.0;
};

} // namespace spindrel::search
