/*
 * Reads one search file and turns its links and visit records into report rows and lines of text.
 * ListReport gathers everything at once and turns a Failure into a message, while ReportReader
 * keeps the file open and hands pages to a callback. Its constructor settles whether pages come
 * straight from the database or from a held list cut by ChosenLines, and the count and page
 * methods follow that choice.
 */
#include "search/ReportQuery.h"

#include "failure/Failure.h"
#include "search/VisitReasons.h"
#include "store/Connection.h"
#include "toolkit/Toolkit.h"

#include <algorithm>
#include <map>

namespace spindrel::search {

QString ReportItem(const QString& url, qlonglong relevance) {
    QString item;
    AppendReportItem(item, url, relevance);
    return item;
}

void AppendReportItem(QString& out, const QString& url, qlonglong relevance) {
    out += url;
    out += QLatin1StringView(" (");
    out += QString::number(relevance);
    out += u')';
}

QString FailedVisitItem(const store::VisitRecord& record) {
    return record.url + QLatin1StringView(" (") + ReasonLabel(record.outcome, record.status) + u')';
}

std::vector<ReportRow> ReadReportRows(const QString& searchFile) {
    SearchFile file;
    file.open(searchFile, store::OpenMode::Read);
    return file.reportRows();
}

ReportReader::ReportReader(const QString& searchFile, const store::ReportChoice& choice)
    : choice_(choice) {
    file_.open(searchFile, store::OpenMode::Read);
    // Taken before the first query, so that the keywords, counts and pages read later all describe
    // the same state of the file.
    snapshot_ = file_.holdRead();
    file_.openKeywords();
    keywords_ = file_.keywords();
    // A table without rows reads as one empty keyword of importance 0, as the crawl reads
    // it; the report shows no keyword then.
    if (keywords_.size() == 1 && keywords_.front().text.isEmpty() &&
        keywords_.front().importance == 0)
        keywords_.clear();
    hasRecords_ = file_.hasVisitRecords();
    if (file_.checkDoubtfulReportRows()) {
        std::vector<store::ReportLine> all;
        std::map<qlonglong, qint64> byRelevance;
        // Asks for every link, lowest first and with no cut (-1), since ChosenLines needs that
        // order to apply the choice itself.
        file_.forEachReportLine({false, -1, choice_.stamps}, [&](const store::ReportLine& line) {
            all.push_back(line);
            ++byRelevance[line.relevance];
        });
        // Counted before the lines are moved out of all.
        relevantLinks_ = qint64(all.size());
        for (const auto& [relevance, count] : byRelevance)
            heldCounts_.push_back({relevance, count});
        held_ = ChosenLines(std::move(all), choice_);
        listed_ = qint64(held_->size());
        for (const store::ReportLine& line : *held_)
            highestListed_ = std::max(highestListed_, line.relevance);
        totalsRead_ = true;
    }
}

void ReportReader::readTotals() {
    // Counted only when asked (the html report): the others need no count before their rows.
    if (totalsRead_)
        return;
    const store::ReportTotals totals = file_.reportTotals();
    relevantLinks_ = totals.links;
    // With top 10 and 4 links, 4 are listed; a negative top lists them all. The cut keeps the
    // highest links, so the highest of all is also the highest listed, unless nothing is listed.
    listed_ = choice_.top >= 0 ? std::min(choice_.top, totals.links) : totals.links;
    highestListed_ = listed_ > 0 ? totals.highest : 0;
    totalsRead_ = true;
}

qint64 ReportReader::relevantLinks() {
    readTotals();
    return relevantLinks_;
}

qint64 ReportReader::listed() {
    readTotals();
    return listed_;
}

qlonglong ReportReader::highestListed() {
    readTotals();
    return highestListed_;
}

// Members are destroyed in reverse order of declaration, so snapshot_ goes before the file_ it was
// taken from.
ReportReader::~ReportReader() = default;

std::vector<store::RelevanceCount> ReportReader::relevanceCounts() {
    // Records are preferred even when held_ is filled, as heldCounts_ counts links, not visits.
    if (hasRecords_)
        return file_.visitRelevanceCounts();
    return held_ ? heldCounts_ : file_.linkRelevanceCounts();
}

std::vector<store::OutcomeCount> ReportReader::visitOutcomes() {
    return file_.visitOutcomes();
}

void ReportReader::forEachVisitUrl(const std::function<void(const QString&)>& take) {
    file_.forEachVisitUrl(take);
}

void ReportReader::forEachPage(const std::function<void(const store::ReportLine&)>& take) {
    if (held_) {
        for (const store::ReportLine& line : *held_)
            take(line);
        return;
    }
    file_.forEachReportLine(choice_, take);
}

void ReportReader::forEachFailedVisit(const std::function<void(const store::VisitRecord&)>& take) {
    file_.forEachVisitRecord(true, choice_.top, take);
}

std::vector<store::ReportLine> ChosenLines(std::vector<store::ReportLine> lowestFirst,
                                           const store::ReportChoice& choice) {
    std::vector<store::ReportLine> lines = std::move(lowestFirst);
    // A negative top, or one that covers the list, leaves it whole. The sign is tested first
    // because the cast would turn -1 into a huge number.
    if (choice.top >= 0 && std::size_t(choice.top) < lines.size()) {
        std::vector<store::ReportLine> highest(lines.end() - choice.top, lines.end());
        // Among equals at the cut, the first found are kept.
        if (!highest.empty()) {
            const qlonglong cut = highest.front().relevance;
            auto firstOfCut = std::find_if(lines.begin(), lines.end(),
                                           [&](const auto& line) { return line.relevance == cut; });
            const auto equalsKept =
                std::count_if(highest.begin(), highest.end(),
                              [&](const auto& line) { return line.relevance == cut; });
            // Relevances 1, 2, 2, 2, 5 with top 2 put the third 2 and the 5 in highest. The cut is
            // 2 and one equal is kept, so the first 2 is copied from lines in place of the third,
            // and the 5 follows.
            std::vector<store::ReportLine> kept(firstOfCut, firstOfCut + equalsKept);
            for (store::ReportLine& line : highest)
                if (line.relevance != cut)
                    kept.push_back(std::move(line));
            highest = std::move(kept);
        }
        lines = std::move(highest);
    }
    // A stable sort and not a reversal, so that links of equal relevance stay in stored order.
    if (choice.highestFirst)
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& a, const auto& b) { return a.relevance > b.relevance; });
    return lines;
}

ReportListing ListReport(const QString& searchFile, ui::Toolkit& toolkit) {
    ReportListing listing;
    try {
        SearchFile file;
        file.open(searchFile, store::OpenMode::Read);
        const auto snapshot = file.holdRead();
        listing.rows = file.reportRows();
        file.forEachVisitRecord(true, -1, [&](const store::VisitRecord& record) {
            listing.failedVisits.push_back(FailedVisitItem(record));
        });
    } catch (const Failure& failure) {
        // The failure may come midway through the visits, when rows is already filled.
        listing.rows.clear();
        listing.failedVisits.clear();
        listing.failure = failure.description();
        toolkit.messageBox(QStringLiteral("Report: ") + listing.failure);
    }
    return listing;
}

} // namespace spindrel::search
