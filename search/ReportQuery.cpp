#include "search/ReportQuery.h"

#include "store/Failure.h"
#include "store/Globals.h"
#include "toolkit/Toolkit.h"

#include <QVariant>

#include <memory>
#include <utility>

namespace spindrel::search {

namespace {

// A relevance that is not a number cannot be listed; the read fails with the link it names.
qlonglong relevanceOf(const QVariant& value, const QString& url) {
    bool ok = false;
    const qlonglong relevance = value.toLongLong(&ok);
    if (!ok)
        throw store::Failure(
            store::TypeMismatchCode,
            QStringLiteral("Type mismatch: the relevance of \"%1\" is not a number.").arg(url));
    return relevance;
}

// The list shows a link whatever its stamp holds, so a stamp that cannot be read is left out
// rather than failing the report.
QDateTime stampOf(const store::Recordset& links) {
    try {
        return links.Fields(QStringLiteral("searched")).toDateTime();
    } catch (const store::Failure&) {
        return {};
    }
}

} // namespace

QString ReportConnectionString(const QString& searchFile) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.3.51;") +
           QStringLiteral("Persist Security Info=False;") + QStringLiteral("Data Source = ") +
           searchFile;
}

QString ReportItem(const QString& url, qlonglong relevance) {
    return url + QStringLiteral(" (") + QString::number(relevance) + u')';
}

std::vector<ReportRow> ReadReportRows(const QString& searchFile) {
    const QString connectionString = ReportConnectionString(searchFile);
    Globals::dbConn = std::make_shared<store::Connection>();
    Globals::rsLinks = std::make_shared<store::Recordset>();

    store::OpenSearchConnection(*Globals::dbConn, connectionString, store::OpenMode::Read);

    store::Recordset& links = *Globals::rsLinks;
    links.Open(QStringLiteral("select * from links where relevance > 0 ") +
                   QStringLiteral("order by relevance"),
               Globals::dbConn, 2, 3, 1);

    std::vector<ReportRow> rows;
    while (!links.Eof()) {
        ReportRow row;
        row.url = links.Fields(QStringLiteral("URL")).toString();
        row.relevance = relevanceOf(links.Fields(QStringLiteral("relevance")), row.url);
        row.searched = stampOf(links);
        rows.push_back(std::move(row));
        links.MoveNext();
    }
    return rows;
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
