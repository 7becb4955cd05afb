#include "search/SearchFile.h"

#include "failure/ContinueOnFailure.h"
#include "failure/Failure.h"
#include "search/VisitLearner.h"
#include "store/Connection.h"
#include "store/Dates.h"
#include "store/PromiseTable.h"
#include "store/Recordset.h"

#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace spindrel::search {

using store::RelevanceField;
using store::SearchedField;
using store::StartingField;
using store::UrlField;

namespace {

// What the promises kept in memory hold for a link visited in this run.
constexpr std::int32_t VisitedPromise = std::numeric_limits<std::int32_t>::max();
// The most links a map of what is known of them holds, in memory.
constexpr std::size_t MostLinksKept = 8192;

[[noreturn]] void notOpen() {
    throw Failure(ObjectClosedCode, QStringLiteral("The links of the search are not open."));
}

std::int16_t toInt16(const QVariant& value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok)
        throw Failure(TypeMismatchCode, QStringLiteral("Type mismatch"));
    if (number < std::numeric_limits<std::int16_t>::min() ||
        number > std::numeric_limits<std::int16_t>::max())
        throw Failure(OverflowCode, QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(number);
}

// A relevance that is not a number cannot be listed; the read fails with the link it names.
qlonglong relevanceOf(const QVariant& value, const QString& url) {
    bool ok = false;
    const qlonglong relevance = value.toLongLong(&ok);
    if (!ok)
        throw Failure(
            TypeMismatchCode,
            QStringLiteral("Type mismatch: the relevance of \"%1\" is not a number.").arg(url));
    return relevance;
}

// The report shows a link whatever its stamp holds, so a stamp that cannot be read is left out
// rather than failing the report.
QDateTime stampOf(const store::Recordset& links) {
    try {
        return links.Fields(QStringLiteral("searched")).toDateTime();
    } catch (const Failure&) {
        return {};
    }
}

} // namespace

// These are defaulted here and not in the header, where Recordset is only declared: destroying a
// unique_ptr to it needs the whole type.
SearchFile::SearchFile() = default;
SearchFile::~SearchFile() = default;
SearchFile::SearchFile(SearchFile&&) noexcept = default;
SearchFile& SearchFile::operator=(SearchFile&&) noexcept = default;

void SearchFile::open(const QString& path, store::OpenMode mode, int lockWaitSeconds) {
    auto connection = std::make_shared<store::Connection>();
    connection->ConnectionTimeout = lockWaitSeconds;
    connection->Mode = mode;
    connection->Open(path);
    links_.reset();
    keywords_.reset();
    connection_ = std::move(connection);
    visitTableReady_ = false;
    storedPromises_.clear();
    learning_.reset();
    heads_.clear();
    headsFollowRows_ = true;
    visiting_.reset();
    finder_ = 0;
}

bool SearchFile::isOpen() const {
    return connection_ && connection_->isOpen();
}

void SearchFile::openKeywords() {
    // The record set is stored before it is opened. After a failed Open the pointer is therefore
    // set, and keywords() meets the failure in its row reads instead of through notOpen.
    keywords_ = std::make_unique<store::Recordset>();
    keywords_->Open(store::Query::Keywords, connection_);
}

std::vector<Keyword> SearchFile::keywords() {
    ContinueOnFailure mode;
    std::vector<Keyword> read;
    std::int16_t n = 0;
    auto rows = [&]() -> store::Recordset& {
        if (!keywords_)
            notOpen();
        return *keywords_;
    };
    for (;;) {
        mode.step([&] {
            if (n == std::numeric_limits<std::int16_t>::max())
                throw Failure(OverflowCode, QStringLiteral("Overflow"));
            ++n;
        });
        read.resize(std::size_t(n));
        Keyword& keyword = read.back();
        mode.step([&] { keyword.text = rows().Fields(QStringLiteral("keyword")).toString(); });
        mode.step(
            [&] { keyword.importance = toInt16(rows().Fields(QStringLiteral("importance"))); });
        mode.step([&] { rows().MoveNext(); });
        if (mode.endTest([&] { return rows().Eof(); }))
            break;
    }
    keywords_.reset();
    return read;
}

void SearchFile::openWalk() {
    if (connection_ && connection_->isOpen() && connection_->Mode == store::OpenMode::Run) {
        // A run finds the next unvisited link through the index; without it (a file that
        // cannot take it) the walk is the same, only slower.
        ContinueOnFailure indexing;
        indexing.step([&] { connection_->IndexWalk(); });
    }
    links_ = std::make_unique<store::Recordset>();
    links_->Open(store::Query::Links, connection_);
}

void SearchFile::walkBestFirst() {
    if (!connection_)
        notOpen();
    store::PrepareBestFirstWalk(*connection_);
    auto learning = std::make_unique<WalkLearning>();
    std::vector<store::GroupLead> leads;
    {
        // The visits are learnt while the file is read on.
        VisitLearner learner(*learning);
        store::ForEachWalkVisit(*connection_, [&](std::int64_t place, const QString& url,
                                                  std::int64_t finder, std::int32_t relevance) {
            learner.learn(place, url, finder, relevance);
        });
        // The groups the rows keep come first, so that a full set of groups stays as it was.
        // Every row names a link the walk stops at (the visited ones were dropped).
        leads = store::PromiseGroupLeads(*connection_);
        learner.finish();
    }
    // Room for the groups at once, and each lead's URL let go once its group is made: the two
    // are not held in full together.
    learning->reserveGroups(leads.size());
    for (store::GroupLead& lead : leads) {
        learning->restoreGroup(lead.group, lead.best.url);
        lead.best.url = QString();
        learning->setBest(lead.group, WalkLearning::Link{lead.best.promise, lead.best.place});
        learning->countLinks(lead.group, lead.links);
    }
    // A row given its group now joins the rows its group held.
    store::GroupUngrouped(*connection_,
                          [&](const QString& url, std::int32_t promise, std::int64_t place) {
                              const WalkLearning::GroupId group = learning->groupOf(url);
                              learning->offer(group, promise, place);
                              learning->countLinks(group, 1);
                              return group;
                          });
    learning_ = std::move(learning);
}

std::int64_t SearchFile::linksToPrepare() {
    if (!connection_)
        notOpen();
    return store::LastLinkRow(*connection_);
}

std::int32_t SearchFile::pageWeight(std::int32_t relevance) const {
    return learning_ ? learning_->pageWeight(relevance) : relevance;
}

std::int32_t SearchFile::foreseenPageWeight(std::int32_t relevance) const {
    return learning_ ? learning_->pageWeightOnceSeen(relevance) : relevance;
}

void SearchFile::learnVisit(std::int32_t relevance) {
    if (!visiting_)
        return;
    const Visiting visit = std::move(*visiting_);
    visiting_.reset();
    store::LogWalkVisit(*connection_, visit.place, visit.finder, relevance);
    learning_->learn(visit.place, visit.url, visit.finder, relevance);
}

void SearchFile::refreshGroup(WalkLearning::GroupId group) {
    const GroupHeads::Rows* rows = heads_.find(group);
    if (rows == nullptr || (rows->links.empty() && !rows->complete)) {
        heads_.makeRoom(1);
        rows = &heads_.keep(group, store::MostPromisingOf(*connection_, group, 1), 1);
    }
    learning_->setBest(group, rows->links.empty()
                                  ? std::nullopt
                                  : std::optional<WalkLearning::Link>(WalkLearning::Link{
                                        rows->links.front().promise, rows->links.front().place}));
}

void SearchFile::rowAdded(WalkLearning::GroupId group, const store::PromisedLink& link) {
    if (headsFollowRows_)
        heads_.added(group, link);
    else
        heads_.forget(group);
}

// Every use of the current link comes through here or has made sure of links_ itself, so a walk
// that was never opened gives a store::Failure and not a null dereference.
store::Recordset& SearchFile::links() const {
    if (!links_)
        notOpen();
    return *links_;
}

bool SearchFile::atEnd() const {
    return links().Eof();
}

void SearchFile::toFirstLink() {
    store::Recordset& walk = links();
    if (!learning_) {
        walk.MoveFirst();
        return;
    }
    // The current row's edits are stored first, as MoveFirst stores them.
    walk.Update();
    // A visit that set no relevance failed: no page was fetched.
    learnVisit(WalkLearning::FailedVisit);
    const std::vector<WalkLearning::Lead> best = learning_->leading(1);
    if (best.empty())
        walk.MoveFirst();
    else
        walk.MoveToBookmark(best.front().place);
}

void SearchFile::toNextUnvisited() {
    store::Recordset& walk = links();
    walk.MoveNextToEqual(QStringLiteral("searched"), store::NeverSearched());
}

// An unvisited link is not one with an empty stamp: it holds the fixed NeverSearched value, which
// new links are given when they are added.
bool SearchFile::currentIsUnvisited() const {
    return links().FieldsAt(SearchedField).toDateTime() == store::NeverSearched();
}

QString SearchFile::currentUrl() const {
    return links().FieldsAt(UrlField).toString();
}

void SearchFile::stampCurrent(const QDateTime& when) {
    links().CollectAt(SearchedField, when);
    if (learning_) {
        // A promise left behind is passed over by the walk, which reads the link's stamp.
        ContinueOnFailure mode;
        const bool taken = mode.step([&] {
            const QString url = currentUrl();
            const std::int64_t place = links().Bookmark();
            std::optional<store::PromiseRow> row;
            if (const auto kept = keptRows_.find(url); kept != keptRows_.end()) {
                row = store::TakeKeptPromise(*connection_, kept->second);
                keptRows_.erase(kept);
            } else {
                row = store::TakePromise(*connection_, url);
            }
            notePromise(url, VisitedPromise);
            visiting_ = Visiting{place, url, row ? row->finder : 0};
            finder_ = place;
            if (row) {
                learning_->countLinks(row->group, -1);
                heads_.removed(row->group, row->place);
                refreshGroup(row->group);
            }
        });
        if (!taken) {
            // The link's row may stay, and the walk passes it over as it reads the rows.
            heads_.clear();
            keptRows_.clear();
            headsFollowRows_ = false;
        }
    }
}

void SearchFile::setCurrentRelevance(std::int32_t relevance) {
    links().CollectAt(RelevanceField, relevance);
    if (learning_)
        learnVisit(relevance);
}

void SearchFile::setCurrentUnfetched() {
    links().CollectAt(RelevanceField, 0);
    if (learning_)
        learnVisit(WalkLearning::FailedVisit);
}

std::vector<QString> SearchFile::nextUnvisitedUrls(std::size_t count,
                                                   std::vector<std::int64_t>* keys) {
    std::vector<QString> urls;
    if (learning_) {
        nextBestUrls(count, urls, keys);
        return urls;
    }
    for (const QVariant& next : links().PeekNextEqual(
             QStringLiteral("searched"), QVariant(store::NeverSearched()), UrlField, count))
        if (next.typeId() == QMetaType::QString)
            urls.push_back(next.toString());
    return urls;
}

void SearchFile::nextBestUrls(std::size_t count, std::vector<QString>& urls,
                              std::vector<std::int64_t>* keys) {
    const QString current = links().Eof() ? QString() : currentUrl();
    // The walk takes the link of highest key (its group's lift plus its own promise; equal
    // ones, the one found first), but each visit moves the lifts of the groups it teaches, and
    // another group may lead after it. The leading groups' links are merged in order of key,
    // each link after a group's first counted lower by how far the lifts have been moving:
    // while they stand still (no page relevant) the walk's own order, while they move the
    // leading groups' best links in turn. A link's key is at most its group's best, so the
    // links of groups behind the first count + 1 come later.
    const std::vector<WalkLearning::Lead> leads = learning_->leading(count + 1);
    if (leads.empty())
        return;
    struct Cursor {
        WalkLearning::GroupId group = 0;
        std::int64_t lift = 0;
        std::size_t next = 0;
        GroupHeads::Rows* rows = nullptr;
    };
    const std::size_t each = count / leads.size() + 2;
    // A group's rows, read further when the merge reaches their end and more may be stored:
    // no group gives more than count + 1 of them.
    const auto rowsAt = [&](Cursor& cursor) -> const store::PromisedLink* {
        const std::size_t held = cursor.rows == nullptr ? 0 : cursor.rows->links.size();
        if (cursor.next >= held && (cursor.rows == nullptr || !cursor.rows->complete) &&
            held < count + 1) {
            const std::size_t asked = std::min(count + 1, std::max(each, 2 * held));
            cursor.rows = &heads_.keep(
                cursor.group, store::MostPromisingOf(*connection_, cursor.group, asked), asked);
        }
        const std::vector<store::PromisedLink>& links = cursor.rows->links;
        return cursor.next < links.size() ? &links[cursor.next] : nullptr;
    };
    heads_.makeRoom(leads.size());
    std::vector<Cursor> cursors;
    cursors.reserve(leads.size());
    for (const WalkLearning::Lead& lead : leads)
        cursors.push_back(
            Cursor{lead.group, learning_->lift(lead.group), 0, heads_.find(lead.group)});
    // How far the leading groups' lifts moved since the last visit, the most of them, averaged
    // over the last few visits.
    std::int64_t moved = 0;
    std::unordered_map<WalkLearning::GroupId, std::int64_t> lifts;
    for (const Cursor& cursor : cursors) {
        lifts.emplace(cursor.group, cursor.lift);
        if (const auto seen = seenLifts_.find(cursor.group); seen != seenLifts_.end())
            moved = std::max(moved, std::abs(cursor.lift - seen->second));
    }
    seenLifts_ = std::move(lifts);
    liftMoves_ = 0.8 * liftMoves_ + 0.2 * double(moved);
    const auto liftMoves = std::int64_t(liftMoves_);
    while (urls.size() < count) {
        Cursor* best = nullptr;
        std::int64_t bestKey = 0;
        std::int64_t bestPlace = 0;
        for (Cursor& cursor : cursors) {
            const store::PromisedLink* link = rowsAt(cursor);
            if (link == nullptr)
                continue;
            const std::int64_t key =
                cursor.lift + link->promise - liftMoves * std::int64_t(cursor.next);
            if (best == nullptr || key > bestKey || (key == bestKey && link->place < bestPlace)) {
                best = &cursor;
                bestKey = key;
                bestPlace = link->place;
            }
        }
        if (best == nullptr)
            break;
        const store::PromisedLink& link = best->rows->links[best->next++];
        if (link.url != current) {
            urls.push_back(link.url);
            if (keys != nullptr)
                keys->push_back(best->lift + link.promise);
        }
    }
}

std::optional<std::int64_t> SearchFile::foreseenRise(QStringView url, std::int32_t said) const {
    if (!learning_ || !links_)
        return std::nullopt;
    // A link the walk knows to be stored rises only when the page says more of it than any
    // page before, and a visited one never does; any other is taken to be new.
    if (const std::int32_t* note = links_->KnownNoteOf(url); note != nullptr && said <= *note)
        return std::nullopt;
    return learning_->heldGroupOf(url);
}

std::int32_t SearchFile::foreseenLift(std::int64_t group) const {
    return learning_ ? learning_->lift(group) : 0;
}

std::int64_t SearchFile::unvisitedFromCurrent() const {
    if (learning_) {
        links();
        return store::CountWalkStops(*connection_);
    }
    const std::int64_t current = currentIsUnvisited() ? 1 : 0;
    return current +
           links().CountNextEqual(QStringLiteral("searched"), QVariant(store::NeverSearched()));
}

FoundLink SearchFile::addFoundLink(const QString& url, std::int32_t found,
                                   const std::function<std::int32_t(const QString&)>& own) {
    const std::function<std::int32_t()> exact = [found] { return found; };
    return addFoundLink(url, FoundPromise{found, exact}, own);
}

FoundLink SearchFile::addFoundLink(const QString& url, const FoundPromise& found,
                                   const std::function<std::int32_t(const QString&)>& own) {
    static const QVariant neverSearched = QVariant(store::NeverSearched());
    static const QVariant noRelevance = QVariant(int(0));
    static const QVariant notStarting = QVariant(false);
    ContinueOnFailure mode;
    bool duplicate = false;
    bool stored = false;
    // A link already stored is known without a new row, once the visited page's edits are
    // stored as AddNew stores them. Without a new row the writes would land on the visited
    // page's row, so they are skipped together with the Update.
    bool known = false;
    std::int32_t* note = nullptr;
    if (!mode.step(
            [&] { known = links().StoreAndKnowDuplicate(url, learning_ ? &note : nullptr); }))
        return FoundLink::Added;
    if (known) {
        duplicate = true;
    } else {
        if (!mode.step([&] { links().AddNew(); }))
            return FoundLink::Added;
        store::Recordset& walk = *links_;
        mode.step([&] { walk.CollectAt(UrlField, url); });
        mode.step([&] { walk.CollectAt(RelevanceField, noRelevance); });
        mode.step([&] { walk.CollectAt(StartingField, notStarting); });
        mode.step([&] { walk.CollectAt(SearchedField, neverSearched); });
        mode.step([&] {
            if (std::optional<Failure> failure = walk.UpdateOrFailure())
                duplicate = failure->code() == DuplicateLinkCode;
            else
                stored = true;
        });
    }
    // A link found again keeps its own place; only a higher promise is worth a write, and
    // none is for a link visited in this run.
    // Most links found again were visited: known at once when the look-up gave their note.
    if (learning_ && duplicate && (note == nullptr || *note != VisitedPromise))
        raiseFoundAgain(url, note, found, mode);
    else if (learning_ && stored) {
        mode.step([&] {
            const std::int32_t said = found.exact();
            const std::int32_t promise = said + (own ? own(url) : 0);
            const std::int64_t place = links_->Bookmark();
            const WalkLearning::GroupId group = learning_->groupOf(url);
            if (const auto kept =
                    store::StorePromise(*connection_, url, promise, said, place, finder_, group)) {
                keepRow(url, *kept);
                learning_->countLinks(group, 1);
                rowAdded(group, store::PromisedLink{place, url, promise});
            } else {
                heads_.clear(); // a row the table held already, in whatever group
                keptRows_.erase(url);
            }
            learning_->offer(group, promise, place);
            notePromise(url, said);
        });
    }
    return duplicate ? FoundLink::Duplicate : FoundLink::Added;
}

void SearchFile::raiseFoundAgain(const QString& url, std::int32_t* note, const FoundPromise& found,
                                 ContinueOnFailure& mode) {
    // A link found again keeps its own place; only a higher promise is worth a write, and
    // none is for a link visited in this run. What is known of the link is looked up first
    // when the page says something of every link, else the anchor is read first: either way
    // no look-up is made that the other order would spare.
    const auto known = [&]() -> std::int32_t& {
        if (note == nullptr)
            note = &promiseNoteOf(url);
        return *note;
    };
    std::int32_t said = 0;
    if (found.least > 0) {
        if (known() == VisitedPromise)
            return;
        said = found.exact();
    } else {
        said = found.exact();
        if (said <= 0)
            return;
    }
    if (known() >= said)
        return;
    const bool raised = mode.step([&] {
        const auto kept = keptRows_.find(url);
        if (const auto risen = kept != keptRows_.end()
                                   ? store::RaiseKeptPromise(*connection_, kept->second, said)
                                   : store::RaisePromise(*connection_, url, said)) {
            heads_.removed(risen->group, risen->place);
            rowAdded(risen->group, store::PromisedLink{risen->place, url, risen->promise});
            learning_->offer(risen->group, risen->promise, risen->place);
        }
        known() = std::max(known(), said);
    });
    if (!raised)
        keptRows_.clear();
}

void SearchFile::keepRow(const QString& url, const store::KeptPromise& kept) {
    if (keptRows_.size() < MostLinksKept)
        keptRows_.insert_or_assign(url, kept);
}

std::int32_t& SearchFile::promiseNoteOf(const QString& url) {
    if (std::int32_t* kept = links().NoteOfStoredUrl(url))
        return *kept;
    if (storedPromises_.size() >= MostLinksKept)
        storedPromises_.clear();
    return storedPromises_.try_emplace(url, 0).first->second;
}

void SearchFile::notePromise(const QString& url, std::int32_t promise) {
    std::int32_t& known = promiseNoteOf(url);
    known = std::max(known, promise);
}

void SearchFile::beginVisit() {
    if (!connection_)
        throw Failure(ObjectClosedCode, QStringLiteral("The connection is not open."));
    connection_->BeginTrans();
}

void SearchFile::commitVisit() {
    if (!connection_)
        throw Failure(EngineFailureCode, QStringLiteral("No transaction is open."));
    try {
        connection_->CommitTrans();
    } catch (...) {
        // The visit is given up, and with it a table it may have added and the rows it
        // changed.
        visitTableReady_ = false;
        heads_.clear();
        keptRows_.clear();
        throw;
    }
}

void SearchFile::rollbackVisit() {
    if (!connection_)
        throw Failure(EngineFailureCode, QStringLiteral("No transaction is open."));
    // The table may have been added in the visit given up, and rows changed.
    visitTableReady_ = false;
    heads_.clear();
    keptRows_.clear();
    connection_->RollbackTrans();
}

namespace {

ReportRow reportRowOf(const store::Recordset& links) {
    ReportRow row;
    row.url = links.FieldsAt(UrlField).toString();
    // The URL is read first because the failure raised here names it. A bad relevance fails the
    // row, while a bad stamp only leaves the date invalid.
    row.relevance = relevanceOf(links.FieldsAt(RelevanceField), row.url);
    row.searched = stampOf(links);
    return row;
}

} // namespace

std::vector<ReportRow> SearchFile::reportRows() {
    std::vector<ReportRow> rows;
    forEachReportRow([&](const ReportRow& row) { rows.push_back(row); });
    return rows;
}

// Works in one of two ways: with doubtful rows, the whole report is converted in memory before
// take sees any of it; without them, rows are converted and handed over one by one.
void SearchFile::forEachReportRow(const std::function<void(const ReportRow&)>& take) {
    {
        // A row whose fields may not read is looked at before any row is handed over, so that
        // a report that fails gives nothing.
        store::Recordset doubtful;
        doubtful.Open(store::Query::DoubtfulRelevantLinks, connection_);
        if (!doubtful.Eof()) {
            std::vector<ReportRow> rows;
            store::Recordset links;
            links.Open(store::Query::RelevantLinks, connection_);
            // A relevance that is not a number throws inside this loop, before the first call of
            // take.
            for (; !links.Eof(); links.MoveNext())
                rows.push_back(reportRowOf(links));
            for (const ReportRow& row : rows)
                take(row);
            return;
        }
    }
    store::Recordset links;
    links.Open(store::Query::RelevantLinks, connection_);
    for (; !links.Eof(); links.MoveNext())
        take(reportRowOf(links));
}

bool SearchFile::checkDoubtfulReportRows() {
    store::Recordset doubtful;
    doubtful.Open(store::Query::DoubtfulRelevantLinks, connection_);
    bool found = false;
    for (; !doubtful.Eof(); doubtful.MoveNext()) {
        // Called only for the failure it may raise; the row itself is not kept.
        reportRowOf(doubtful);
        found = true;
    }
    return found;
}

void SearchFile::forEachReportLine(const store::ReportChoice& choice,
                                   const std::function<void(const store::ReportLine&)>& take) {
    if (!connection_)
        notOpen();
    // Whether the file has a visit table is looked up at each call, so a report also fits a file
    // that keeps no visit records.
    store::ForEachReportLine(*connection_, choice, hasVisitRecords(), take);
}

store::ReportTotals SearchFile::reportTotals() {
    if (!connection_)
        notOpen();
    return store::ReadReportTotals(*connection_);
}

std::vector<store::RelevanceCount> SearchFile::linkRelevanceCounts() {
    if (!connection_)
        notOpen();
    return store::LinkRelevanceCounts(*connection_);
}

std::vector<store::RelevanceCount> SearchFile::visitRelevanceCounts() {
    if (!connection_)
        notOpen();
    return store::VisitRelevanceCounts(*connection_);
}

std::vector<store::OutcomeCount> SearchFile::visitOutcomes() {
    if (!connection_)
        notOpen();
    return store::CountVisitOutcomes(*connection_);
}

void SearchFile::forEachVisitUrl(const std::function<void(const QString&)>& take) {
    if (!connection_)
        notOpen();
    store::ForEachVisitUrl(*connection_, take);
}

void SearchFile::forEachVisitRecord(bool failedOnly, qint64 limit,
                                    const std::function<void(const store::VisitRecord&)>& take) {
    if (!connection_)
        notOpen();
    store::ForEachVisitRecord(*connection_, failedOnly, limit, take);
}

std::unique_ptr<store::ReadSnapshot> SearchFile::holdRead() {
    if (!connection_)
        notOpen();
    // The caller alone owns the snapshot, and nothing here keeps track of it, so the read lasts
    // until the caller lets go.
    return std::make_unique<store::ReadSnapshot>(*connection_);
}

void SearchFile::addStartingLink(const QString& url) {
    // The first link opens the walk, so a new search can be filled right after open(). Unlike
    // addFoundLink, nothing here is tolerated: the first failure goes to the caller.
    if (!links_)
        openWalk();
    store::Recordset& walk = *links_;
    walk.AddNew();
    walk.CollectAt(UrlField, url);
    walk.CollectAt(StartingField, true);
    walk.CollectAt(RelevanceField, 0);
    walk.CollectAt(SearchedField, store::NeverSearched());
    walk.Update();
}

void SearchFile::addKeyword(const QString& keyword, const QString& importance) {
    // keywords() releases these rows, so a keyword added after it opens them afresh.
    if (!keywords_)
        openKeywords();
    store::Recordset& rows = *keywords_;
    rows.AddNew();
    rows.Collect(QStringLiteral("keyword"), keyword);
    rows.Collect(QStringLiteral("importance"), importance);
    rows.Update();
}

void SearchFile::recordVisit(const store::VisitRecord& record) {
    if (!connection_)
        notOpen();
    if (!visitTableReady_) {
        store::AddVisitTable(*connection_);
        // Set only after the table is known to be there. Later visits then skip the check, until a
        // failed commit or a rollback clears the flag.
        visitTableReady_ = true;
    }
    store::WriteVisitRecord(*connection_, record);
}

bool SearchFile::hasVisitRecords() {
    if (!connection_)
        notOpen();
    // Asks the file and not visitTableReady_, which stays false until this object has recorded a
    // visit even when the table is there.
    return store::HasVisitTable(*connection_);
}

qint64 SearchFile::retryFailedVisits(const QString& outcome, long status) {
    if (!connection_)
        notOpen();
    return store::ResetFailedVisits(*connection_, outcome, status);
}

std::optional<CrawlPolicy> SearchFile::policy(PatternCheck patterns) {
    if (!connection_)
        notOpen();
    const std::optional<store::PolicyRows> rows = store::ReadPolicyRows(*connection_);
    if (!rows)
        return std::nullopt;
    return PolicyFromRows(*rows, patterns);
}

void SearchFile::setPolicy(const CrawlPolicy& policy) {
    if (!connection_)
        notOpen();
    store::WritePolicyRows(*connection_, PolicyToRows(policy));
}

std::vector<QString> SearchFile::startingUrls() {
    if (!connection_)
        notOpen();
    return store::ReadStartingUrls(*connection_);
}

store::LinkCounts SearchFile::linkCounts() {
    if (!connection_)
        notOpen();
    return store::ReadLinkCounts(*connection_);
}

} // namespace spindrel::search
