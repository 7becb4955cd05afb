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

QString StreamReport(const QString& searchFile, ui::Toolkit& toolkit,
                     const std::function<void(const ReportRow&)>& take) {
    try {
        SearchFile file;
        file.open(searchFile, store::OpenMode::Read);
        file.forEachReportRow(take);
    } catch (const store::Failure& failure) {
        toolkit.messageBox(QStringLiteral("Report: ") + failure.description());
        return failure.description();
    }
    return {};
}

} // namespace spindrel::search
