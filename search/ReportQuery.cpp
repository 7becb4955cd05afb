#include "search/ReportQuery.h"

#include "store/Connection.h"
#include "store/Failure.h"
#include "toolkit/Toolkit.h"

namespace spindrel::search {

QString ReportItem(const QString& url, qlonglong relevance) {
    return url + QStringLiteral(" (") + QString::number(relevance) + u')';
}

std::vector<ReportRow> ReadReportRows(const QString& searchFile) {
    SearchFile file;
    file.open(searchFile, store::OpenMode::Read);
    return file.reportRows();
}

SearchReport ReadSearchReport(const QString& searchFile) {
    SearchFile file;
    file.open(searchFile, store::OpenMode::Read);
    SearchReport report;
    report.rows = file.reportRows();
    report.records = file.visitRecords();
    report.hasRecords = file.hasVisitRecords();
    file.openKeywords();
    report.keywords = file.keywords();
    // A table without rows reads as one empty keyword of importance 0, as the crawl reads
    // it; the report shows no keyword then.
    if (report.keywords.size() == 1 && report.keywords.front().text.isEmpty() &&
        report.keywords.front().importance == 0)
        report.keywords.clear();
    return report;
}

ReportListing ListReport(const QString& searchFile, ui::Toolkit& toolkit) {
    ReportListing listing;
    try {
        listing.rows = ReadReportRows(searchFile);
    } catch (const store::Failure& failure) {
        listing.rows.clear();
        listing.failure = failure.description();
        toolkit.messageBox(QStringLiteral("Report: ") + listing.failure);
    }
    return listing;
}

} // namespace spindrel::search
