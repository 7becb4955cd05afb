#include "cli/ReportFormats.h"

#include "cli/Console.h"
#include "cli/HtmlReport.h"
#include "search/VisitReasons.h"
#include "store/FieldValues.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace spindrel::cli {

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

// A JSON array written an element at a time: "[]" when it stays empty, otherwise one element a
// line.
class JsonArray {
public:
    explicit JsonArray(ReportOutput& out) : out_(out) {}
    void add(const QString& element) {
        out_.add((any_ ? QStringLiteral(",\n  ") : QStringLiteral("[\n  ")) + element);
        any_ = true;
    }
    void end() { out_.add(any_ ? QStringLiteral("\n]\n") : QStringLiteral("[]\n")); }

private:
    ReportOutput& out_;
    bool any_ = false;
};

QString textLine(const store::ReportLine& page, const std::vector<search::Keyword>& keywords) {
    QString line = search::ReportItem(page.url, page.relevance);
    if (page.recorded) {
        if (!page.title.isEmpty())
            line += QStringLiteral(" - ") + page.title;
        const QString counts = countsText(CountsFor(page, keywords), keywords);
        if (!counts.isEmpty())
            line += QStringLiteral(" [") + counts + u']';
    }
    return OneLine(line) + u'\n';
}

QString csvHeader(const std::vector<search::Keyword>& keywords) {
    QStringList header{QStringLiteral("url"), QStringLiteral("relevance"),
                       QStringLiteral("searched"), QStringLiteral("title")};
    for (const search::Keyword& keyword : keywords)
        header << keyword.text;
    return csvLine(header);
}

QString csvRow(const store::ReportLine& page, const std::vector<search::Keyword>& keywords) {
    QStringList cells{page.url, QString::number(page.relevance), stampText(page.searched),
                      page.recorded ? page.title : QString()};
    for (const std::int32_t count : CountsFor(page, keywords))
        cells << (count >= 0 ? QString::number(count) : QString());
    return csvLine(cells);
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

// One object, its members in the order url, relevance, searched, title, counts.
QString jsonObject(const store::ReportLine& page, const std::vector<search::Keyword>& keywords) {
    return QStringLiteral("{\"url\": ") + JsonString(page.url) +
           QStringLiteral(", \"relevance\": ") + QString::number(page.relevance) +
           QStringLiteral(", \"searched\": ") +
           (page.searched.isValid() ? JsonString(stampText(page.searched))
                                    : QStringLiteral("null")) +
           QStringLiteral(", \"title\": ") +
           (page.recorded ? JsonString(page.title) : QStringLiteral("null")) +
           QStringLiteral(", \"counts\": ") + jsonCounts(CountsFor(page, keywords), keywords) +
           u'}';
}

QString reasonOf(const store::VisitRecord& record) {
    return search::ReasonLabel(record.outcome, record.status);
}

QString failedTextLine(const store::VisitRecord& record) {
    return OneLine(record.url + QStringLiteral(" (") + reasonOf(record) + u')') + u'\n';
}

QString failedCsvHeader() {
    return csvLine({QStringLiteral("url"), QStringLiteral("reason"), QStringLiteral("status"),
                    QStringLiteral("final_url"), QStringLiteral("content_type"),
                    QStringLiteral("bytes"), QStringLiteral("milliseconds"),
                    QStringLiteral("visited"), QStringLiteral("detail")});
}

QString failedCsvRow(const store::VisitRecord& record) {
    return csvLine({record.url, reasonOf(record), QString::number(record.status), record.finalUrl,
                    record.contentType, QString::number(record.bytes),
                    QString::number(record.milliseconds), stampText(record.visited),
                    record.detail});
}

QString failedJsonObject(const store::VisitRecord& record) {
    return QStringLiteral("{\"url\": ") + JsonString(record.url) +
           QStringLiteral(", \"reason\": ") + JsonString(reasonOf(record)) +
           QStringLiteral(", \"key\": ") + JsonString(record.outcome) +
           QStringLiteral(", \"status\": ") + QString::number(record.status) +
           QStringLiteral(", \"final_url\": ") + JsonString(record.finalUrl) +
           QStringLiteral(", \"content_type\": ") + JsonString(record.contentType) +
           QStringLiteral(", \"bytes\": ") + QString::number(record.bytes) +
           QStringLiteral(", \"milliseconds\": ") + QString::number(record.milliseconds) +
           QStringLiteral(", \"visited\": ") + JsonString(stampText(record.visited)) +
           QStringLiteral(", \"detail\": ") + JsonString(record.detail) + u'}';
}

void writeFailed(search::ReportReader& report, ReportFormat format, ReportOutput& out) {
    switch (format) {
    case ReportFormat::Csv:
        out.add(failedCsvHeader());
        report.forEachFailedVisit(
            [&](const store::VisitRecord& record) { out.add(failedCsvRow(record)); });
        return;
    case ReportFormat::Json: {
        JsonArray array(out);
        report.forEachFailedVisit(
            [&](const store::VisitRecord& record) { array.add(failedJsonObject(record)); });
        array.end();
        return;
    }
    case ReportFormat::Text:
    case ReportFormat::Html:
        break;
    }
    report.forEachFailedVisit(
        [&](const store::VisitRecord& record) { out.add(failedTextLine(record)); });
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

QString JsonString(const QString& value) {
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

std::vector<std::int32_t> CountsFor(const store::ReportLine& line,
                                    const std::vector<search::Keyword>& keywords) {
    std::vector<std::int32_t> counts(keywords.size(), -1);
    if (!line.recorded)
        return counts;
    // The record names its keywords in the search's order; a keyword entered twice has a
    // count of its own in each place.
    std::size_t next = 0;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        for (std::size_t j = next; j < line.counts.size(); ++j) {
            if (line.counts[j].keyword == keywords[i].text) {
                counts[i] = line.counts[j].count;
                next = j + 1;
                break;
            }
        }
    }
    return counts;
}

store::ReportChoice ChoiceFor(const ReportCommand& command) {
    // The html report ranks its pages highest first.
    return store::ReportChoice{command.descending || command.format == ReportFormat::Html,
                               command.top};
}

void WriteReport(search::ReportReader& report, const ReportCommand& command,
                 const QString& searchName, ReportOutput& out) {
    if (command.failed) {
        writeFailed(report, command.format, out);
        return;
    }
    const std::vector<search::Keyword>& keywords = report.keywords();
    switch (command.format) {
    case ReportFormat::Html:
        WriteHtmlReport(report, searchName, out);
        return;
    case ReportFormat::Csv:
        out.add(csvHeader(keywords));
        report.forEachPage([&](const store::ReportLine& page) { out.add(csvRow(page, keywords)); });
        return;
    case ReportFormat::Json: {
        JsonArray array(out);
        report.forEachPage(
            [&](const store::ReportLine& page) { array.add(jsonObject(page, keywords)); });
        array.end();
        return;
    }
    case ReportFormat::Text:
        break;
    }
    report.forEachPage([&](const store::ReportLine& page) { out.add(textLine(page, keywords)); });
}

void ReportOutput::add(const QString& text) {
    pending_ += text;
    // Pieces end where a row ends, so that a terminal's view of them is the whole text's.
    if (pending_.size() >= 32 * 1024) {
        WriteOut(pending_);
        pending_.clear();
        written_ = true;
    }
}

void ReportOutput::finish() {
    WriteOut(pending_);
    pending_.clear();
    written_ = true;
}

bool ReportOutput::giveUp() {
    pending_.clear();
    return !written_;
}

} // namespace spindrel::cli
