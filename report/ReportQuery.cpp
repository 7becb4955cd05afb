/*
 * Turns a search's links of positive relevance into lines of text. ReadReportItems puts a new
 * connection and recordset in Globals, opens the connection, runs the query through it and formats
 * each row with ReportItem. Both objects stay in Globals after it returns.
 */
#include "report/ReportQuery.h"

#include "store/Failure.h"
#include "store/Globals.h"

#include <QVariant>

#include <memory>

namespace spindrel::report {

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

} // namespace

QString ReportConnectionString(const QString& searchFile) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.3.51;") +
           QStringLiteral("Persist Security Info=False;") + QStringLiteral("Data Source = ") +
           searchFile;
}

QString ReportItem(const QString& url, qlonglong relevance) {
    return url + QStringLiteral(" (") + QString::number(relevance) + u')';
}

std::vector<QString> ReadReportItems(const QString& searchFile) {
    const QString connectionString = ReportConnectionString(searchFile);
    // Both globals are replaced before anything is opened, so a failed open still leaves the new
    // objects there.
    Globals::dbConn = std::make_shared<store::Connection>();
    Globals::rsLinks = std::make_shared<store::Recordset>();

    store::OpenSearchConnection(*Globals::dbConn, connectionString);

    store::Recordset& links = *Globals::rsLinks;
    links.Open(QStringLiteral("select * from links where relevance > 0 ") +
                   QStringLiteral("order by relevance"),
               Globals::dbConn, 2, 3, 1);

    std::vector<QString> items;
    while (!links.Eof()) {
        // The URL is read first because relevanceOf names it when the relevance is not a number;
        // the exception then discards the lines gathered so far.
        const QString url = links.Fields(QStringLiteral("URL")).toString();
        const qlonglong relevance = relevanceOf(links.Fields(QStringLiteral("relevance")), url);
        items.push_back(ReportItem(url, relevance));
        links.MoveNext();
    }
    return items;
}

} // namespace spindrel::report
