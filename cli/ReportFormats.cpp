#include "cli/ReportFormats.h"

#include "cli/Console.h"
#include "cli/HtmlReport.h"
#include "search/VisitReasons.h"
#include "store/FieldValues.h"
#include "store/JsonString.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace spindrel::cli {

using store::JsonString;

namespace {

QString stampText(const QDateTime& searched) {
    return searched.isValid() ? store::storedDateText(searched) : QString();
}

QString csvLine(const QStringList& cells) {
    QStringList guarded;
    for (const QString& cell : cells)
        guarded << CsvCell(cell);
    return guarded.join(u',') + QStringLiteral("\r\n");
}

QString countsText(const std::vector<std::int32_t>& counts,
                   const std::vector<search::Keyword>& keywords) {
    QStringList parts;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] >= 0)
            parts << keywords[i].text + u' ' + QString::number(counts[i]);
    return parts.join(QStringLiteral(", "));
}

QString asText(const std::vector<ReportPage>& pages, const search::SearchReport& report) {
    QString out;
    for (const ReportPage& page : pages) {
        QString line = search::ReportItem(page.row->url, page.row->relevance);
        if (page.record) {
            if (!page.record->title.isEmpty())
                line += QStringLiteral(" - ") + page.record->title;
            const QString counts =
                countsText(CountsFor(page.record, report.keywords), report.keywords);
            if (!counts.isEmpty())
                line += QStringLiteral(" [") + counts + u']';
        }
        out += OneLine(line) + u'\n';
    }
    return out;
}

QString asCsv(const std::vector<ReportPage>& pages, const search::SearchReport& report) {
    QStringList header{QStringLiteral("url"), QStringLiteral("relevance"),
                       QStringLiteral("searched"), QStringLiteral("title")};
    for (const search::Keyword& keyword : report.keywords)
        header << keyword.text;
    QString out = csvLine(header);
    for (const ReportPage& page : pages) {
        QStringList cells{page.row->url, QString::number(page.row->relevance),
                          stampText(page.row->searched),
                          page.record ? page.record->title : QString()};
        for (const std::int32_t count : CountsFor(page.record, report.keywords))
            cells << (count >= 0 ? QString::number(count) : QString());
        out += csvLine(cells);
    }
    return out;
}

QString jsonCounts(const std::vector<std::int32_t>& counts,
                   const std::vector<search::Keyword>& keywords) {
    QStringList parts;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] >= 0)
            parts << QStringLiteral("{\"keyword\": ") + JsonString(keywords[i].text) +
                         QStringLiteral(", \"count\": ") + QString::number(counts[i]) + u'}';
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// One object per line, its members in the order url, relevance, searched, title, counts.
QString asJson(const std::vector<ReportPage>& pages, const search::SearchReport& report) {
    if (pages.empty())
        return QStringLiteral("[]\n");
    QString out = QStringLiteral("[\n");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const search::ReportRow& row = *pages[i].row;
        const store::VisitRecord* record = pages[i].record;
        out += QStringLiteral("  {\"url\": ") + JsonString(row.url) +
               QStringLiteral(", \"relevance\": ") + QString::number(row.relevance) +
               QStringLiteral(", \"searched\": ") +
               (row.searched.isValid() ? JsonString(stampText(row.searched))
                                       : QStringLiteral("null")) +
               QStringLiteral(", \"title\": ") +
               (record ? JsonString(record->title) : QStringLiteral("null")) +
               QStringLiteral(", \"counts\": ") +
               jsonCounts(CountsFor(record, report.keywords), report.keywords) +
               (i + 1 < pages.size() ? QStringLiteral("},\n") : QStringLiteral("}\n"));
    }
    return out + QStringLiteral("]\n");
}

QString reasonOf(const store::VisitRecord& record) {
    return search::ReasonLabel(record.outcome, record.status);
}

QString failedAsText(const std::vector<const store::VisitRecord*>& failed) {
    QString out;
    for (const store::VisitRecord* record : failed)
        out += OneLine(record->url + QStringLiteral(" (") + reasonOf(*record) + u')') + u'\n';
    return out;
}

QString failedAsCsv(const std::vector<const store::VisitRecord*>& failed) {
    QString out = csvLine(
        {QStringLiteral("url"), QStringLiteral("reason"), QStringLiteral("status"),
         QStringLiteral("final_url"), QStringLiteral("content_type"), QStringLiteral("bytes"),
         QStringLiteral("milliseconds"), QStringLiteral("visited"), QStringLiteral("detail")});
    for (const store::VisitRecord* record : failed)
        out += csvLine({record->url, reasonOf(*record), QString::number(record->status),
                        record->finalUrl, record->contentType, QString::number(record->bytes),
                        QString::number(record->milliseconds), stampText(record->visited),
                        record->detail});
    return out;
}

QString failedAsJson(const std::vector<const store::VisitRecord*>& failed) {
    if (failed.empty())
        return QStringLiteral("[]\n");
    QString out = QStringLiteral("[\n");
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const store::VisitRecord& record = *failed[i];
        out += QStringLiteral("  {\"url\": ") + JsonString(record.url) +
               QStringLiteral(", \"reason\": ") + JsonString(reasonOf(record)) +
               QStringLiteral(", \"key\": ") + JsonString(record.outcome) +
               QStringLiteral(", \"status\": ") + QString::number(record.status) +
               QStringLiteral(", \"final_url\": ") + JsonString(record.finalUrl) +
               QStringLiteral(", \"content_type\": ") + JsonString(record.contentType) +
               QStringLiteral(", \"bytes\": ") + QString::number(record.bytes) +
               QStringLiteral(", \"milliseconds\": ") + QString::number(record.milliseconds) +
               QStringLiteral(", \"visited\": ") + JsonString(stampText(record.visited)) +
               QStringLiteral(", \"detail\": ") + JsonString(record.detail) +
               (i + 1 < failed.size() ? QStringLiteral("},\n") : QStringLiteral("}\n"));
    }
    return out + QStringLiteral("]\n");
}

} // namespace

QString CsvCell(const QString& value) {
    QString cell = value;
    if (!cell.isEmpty()) {
        const QChar first = cell.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r')
            cell.prepend(u'\'');
    }
    if (!cell.contains(u',') && !cell.contains(u'"') && !cell.contains(u'\r') &&
        !cell.contains(u'\n'))
        return cell;
    cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

std::vector<std::int32_t> CountsFor(const store::VisitRecord* record,
                                    const std::vector<search::Keyword>& keywords) {
    std::vector<std::int32_t> counts(keywords.size(), -1);
    if (!record)
        return counts;
    // The record names its keywords in the search's order; a keyword entered twice has a
    // count of its own in each place.
    std::size_t next = 0;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        for (std::size_t j = next; j < record->counts.size(); ++j) {
            if (record->counts[j].keyword == keywords[i].text) {
                counts[i] = record->counts[j].count;
                next = j + 1;
                break;
            }
        }
    }
    return counts;
}

std::vector<ReportPage> ChosenPages(const search::SearchReport& report,
                                    const ReportCommand& command) {
    std::map<QString, const store::VisitRecord*> byUrl;
    for (const store::VisitRecord& record : report.records)
        byUrl[record.url] = &record;
    std::vector<ReportPage> pages;
    pages.reserve(report.rows.size());
    for (const search::ReportRow& row : report.rows) {
        const auto found = byUrl.find(row.url);
        pages.push_back(ReportPage{&row, found != byUrl.end() ? found->second : nullptr});
    }
    // The rows come lowest first, equal relevance in the order found.
    if (command.top >= 0 && std::size_t(command.top) < pages.size()) {
        std::vector<ReportPage> highest(pages.end() - command.top, pages.end());
        // Among equals at the cut, the first found are kept.
        if (!highest.empty()) {
            const qlonglong cut = highest.front().row->relevance;
            auto firstOfCut = std::find_if(pages.begin(), pages.end(), [&](const ReportPage& p) {
                return p.row->relevance == cut;
            });
            const auto equalsKept =
                std::count_if(highest.begin(), highest.end(),
                              [&](const ReportPage& p) { return p.row->relevance == cut; });
            std::vector<ReportPage> kept(firstOfCut, firstOfCut + equalsKept);
            for (const ReportPage& page : highest)
                if (page.row->relevance != cut)
                    kept.push_back(page);
            highest = std::move(kept);
        }
        pages = std::move(highest);
    }
    if (command.descending)
        std::stable_sort(pages.begin(), pages.end(), [](const ReportPage& a, const ReportPage& b) {
            return a.row->relevance > b.row->relevance;
        });
    return pages;
}

std::vector<const store::VisitRecord*> FailedVisits(const search::SearchReport& report,
                                                    const ReportCommand& command) {
    std::vector<const store::VisitRecord*> failed;
    for (const store::VisitRecord& record : report.records) {
        if (record.outcome == search::reason::Scored)
            continue;
        if (command.top >= 0 && qint64(failed.size()) >= command.top)
            break;
        failed.push_back(&record);
    }
    return failed;
}

QString FormatReport(const search::SearchReport& report, const ReportCommand& command,
                     const QString& searchName) {
    if (command.failed) {
        const std::vector<const store::VisitRecord*> failed = FailedVisits(report, command);
        switch (command.format) {
        case ReportFormat::Csv:
            return failedAsCsv(failed);
        case ReportFormat::Json:
            return failedAsJson(failed);
        case ReportFormat::Text:
        case ReportFormat::Html:
            break;
        }
        return failedAsText(failed);
    }
    if (command.format == ReportFormat::Html) {
        ReportCommand highestFirst = command;
        highestFirst.descending = true;
        return HtmlReport(report, ChosenPages(report, highestFirst), searchName);
    }
    const std::vector<ReportPage> pages = ChosenPages(report, command);
    switch (command.format) {
    case ReportFormat::Csv:
        return asCsv(pages, report);
    case ReportFormat::Json:
        return asJson(pages, report);
    case ReportFormat::Text:
    case ReportFormat::Html:
        break;
    }
    return asText(pages, report);
}

} // namespace spindrel::cli
