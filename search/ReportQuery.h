#pragma once

#include "search/SearchFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace spindrel::ui {
class Toolkit;
}

namespace spindrel::search {

// One line of the report: the link's URL, then its relevance in parentheses.
QString ReportItem(const QString& url, qlonglong relevance);
// The same at the end of out.
void AppendReportItem(QString& out, const QString& url, qlonglong relevance);

// One line of the failed visits: the link's URL, then the reason it failed in parentheses, as
// the reports label it: http://host/a.html (refused).
QString FailedVisitItem(const store::VisitRecord& record);

// Opens the search at searchFile, reads its report rows (SearchFile::reportRows) and closes it
// again. Any failure to open or read the search is a Failure; nothing is returned then.
std::vector<ReportRow> ReadReportRows(const QString& searchFile);

// The report of searchFile as the windows show it, all from one read of the file: its rows and
// the lines of its failed visits (FailedVisitItem) in the order stored, none in a file without
// visit records; or, when the search cannot be read, nothing and the reason, which is also
// shown through toolkit ("Report: " and the reason), since a partly read list would mislead.
struct ReportListing {
    std::vector<ReportRow> rows;
    std::vector<QString> failedVisits;
    QString failure; // empty when the search was read
};
ReportListing ListReport(const QString& searchFile, ui::Toolkit& toolkit);

// The report of the command line, read as it is written out: what comes before the pages (the
// keywords, whether the file keeps visit records, the counts) is read with aggregate queries,
// and the pages and failed visits are then handed over one at a time, none held, all from
// one read of the file. Every read fails with a Failure; a link whose relevance cannot
// be read fails the construction, before any page is handed over.
class ReportReader {
public:
    // Opens the search at searchFile to read it; choice is the pages to list and their order.
    ReportReader(const QString& searchFile, const store::ReportChoice& choice);
    ~ReportReader();
    ReportReader(const ReportReader&) = delete;
    ReportReader& operator=(const ReportReader&) = delete;

    const std::vector<Keyword>& keywords() const { return keywords_; }
    bool hasRecords() const { return hasRecords_; }
    // The links of relevance above 0; of those, how many forEachPage hands over, and their
    // highest relevance (0 when none).
    qint64 relevantLinks();
    qint64 listed();
    qlonglong highestListed();

    // How many visit records hold each relevance, or, in a file without records, how many
    // links of relevance above 0.
    std::vector<store::RelevanceCount> relevanceCounts();
    // The records by outcome and status, and each record's URL.
    std::vector<store::OutcomeCount> visitOutcomes();
    void forEachVisitUrl(const std::function<void(const QString&)>& take);

    // The pages chosen, in the order asked, each with its visit record where it has one.
    void forEachPage(const std::function<void(const store::ReportLine&)>& take);
    // The failed visits in the order stored, the first choice.top when it is >= 0.
    void forEachFailedVisit(const std::function<void(const store::VisitRecord&)>& take);

private:
    SearchFile file_;
    std::unique_ptr<store::ReadSnapshot> snapshot_;
    store::ReportChoice choice_;
    std::vector<Keyword> keywords_;
    bool hasRecords_ = false;
    void readTotals();
    bool totalsRead_ = false;
    qint64 relevantLinks_ = 0;
    qint64 listed_ = 0;
    qlonglong highestListed_ = 0;
    // A file whose relevances are not all whole numbers of 32 bits (no run writes one) has its
    // pages chosen here from all of them in stored order, as the report always chose them, and
    // held: SQLite would order such values otherwise.
    std::optional<std::vector<store::ReportLine>> held_;
    std::vector<store::RelevanceCount> heldCounts_;
};

// The pages of lowestFirst (every link of relevance above 0, lowest first, equal relevance in
// the order stored) that choice lists, in the order it asks.
std::vector<store::ReportLine> ChosenLines(std::vector<store::ReportLine> lowestFirst,
                                           const store::ReportChoice& choice);

} // namespace spindrel::search
