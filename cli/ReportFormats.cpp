/*
 * Writes a search's pages, or its failed visits, as text, CSV or JSON, and hands the HTML page to
 * WriteHtmlReport. WriteReport picks the format; the reader then calls back once a row, and each
 * callback appends the row to ReportOutput's pending text. The append functions build rows in
 * place there, so their callers must call rowDone after each row, which passes the text on once
 * enough has gathered. finish writes the remainder, and giveUp discards it.
 */
#include "cli/ReportFormats.h"

#include "cli/Console.h"
#include "cli/HtmlReport.h"
#include "search/VisitReasons.h"
#include "store/FieldValues.h"
#include "store/JsonString.h"

#include <QStringList>

namespace spindrel::cli {

using store::AppendJsonString;
using store::JsonString;

namespace {

// A date that is not valid becomes empty text, which leaves an empty cell in CSV.
QString stampText(const QDateTime& searched) {
    return searched.isValid() ? store::storedDateText(searched) : QString();
}

void appendCsvLine(QString& out, const QStringList& cells) {
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += u',';
        AppendCsvCell(out, cells[i]);
    }
    out += QLatin1StringView("\r\n");
}

// For lines built on their own, such as headers; page rows go straight into the pending text
// through appendCsvLine.
QString csvLine(const QStringList& cells) {
    QString out;
    appendCsvLine(out, cells);
    return out;
}

// A JSON array written an element at a time: "[]" when it stays empty, otherwise one element a
// line.
class JsonArray {
public:
    explicit JsonArray(ReportOutput& out) : out_(out) {}
    // Opens the next element in out's text, which the caller then writes and ends.
    QString& next() {
        // The separator goes before an element, since whether another follows is not known while
        // rows are streamed. Two elements a and b give "[", "  a," and "  b" on lines of their
        // own, and end() adds the closing "]".
        out_.text() += any_ ? QLatin1StringView(",\n  ") : QLatin1StringView("[\n  ");
        any_ = true;
        return out_.text();
    }
    // Must be called once, after the last element. If next() never ran, no bracket is open yet, so
    // both are written here.
    void end() { out_.add(any_ ? QStringLiteral("\n]\n") : QStringLiteral("[]\n")); }

private:
    ReportOutput& out_;
    bool any_ = false;
};

void appendTextLine(QString& out, const store::ReportLine& page,
                    const std::vector<search::Keyword>& keywords) {
    // The pending text may already hold earlier rows; this marks where the new one begins, so that
    // the clean-up below touches nothing before it.
    const qsizetype start = out.size();
    search::AppendReportItem(out, page.url, page.relevance);
    if (page.recorded) {
        if (!page.title.isEmpty()) {
            out += QLatin1StringView(" - ");
            out += page.title;
        }
        const std::vector<std::int32_t> counts = CountsFor(page, keywords);
        bool any = false;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // A negative count means that the record has none for this keyword, so it is left out;
            // a count of 0 is shown. Counts 3, -1 and 0 for cats, dogs and birds give " [cats 3,
            // birds 0]", and no bracket appears when every count is missing.
            if (counts[i] < 0)
                continue;
            out += any ? QLatin1StringView(", ") : QLatin1StringView(" [");
            out += keywords[i].text;
            out += u' ';
            out += QString::number(counts[i]);
            any = true;
        }
        if (any)
            out += u']';
    }
    // A title or another part may hold a line break, which would split the row in two. The line is
    // copied only in that case, and before truncate, because the view points into out. The row's
    // own line end is added afterwards so that it stays out of this test.
    const QStringView line = QStringView(out).mid(start);
    if (line.contains(u'\n') || line.contains(u'\r')) {
        const QString oneLine = OneLine(line.toString());
        out.truncate(start);
        out += oneLine;
    }
    out += u'\n';
}

// Four fixed columns and then one for each keyword, in the same order as the cells of
// appendCsvRow; a change to one needs the same change in the other.
QString csvHeader(const std::vector<search::Keyword>& keywords) {
    QStringList header{QStringLiteral("url"), QStringLiteral("relevance"),
                       QStringLiteral("searched"), QStringLiteral("title")};
    for (const search::Keyword& keyword : keywords)
        header << keyword.text;
    return csvLine(header);
}

void appendCsvRow(QString& out, const store::ReportLine& page,
                  const std::vector<search::Keyword>& keywords) {
    QStringList cells{page.url, QString::number(page.relevance), stampText(page.searched),
                      page.recorded ? page.title : QString()};
    // CountsFor returns one entry for each keyword, so every row is as wide as the header. A
    // missing count leaves its cell empty, which keeps it apart from a count of 0.
    for (const std::int32_t count : CountsFor(page, keywords))
        cells << (count >= 0 ? QString::number(count) : QString());
    appendCsvLine(out, cells);
}

// Lists just the keywords that have a count, so a page without a record gets "[]".
void appendJsonCounts(QString& out, const std::vector<std::int32_t>& counts,
                      const std::vector<search::Keyword>& keywords) {
    out += u'[';
    bool first = true;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] < 0)
            continue;
        out += first ? QLatin1StringView("{\"keyword\": ") : QLatin1StringView(", {\"keyword\": ");
        AppendJsonString(out, keywords[i].text);
        out += QLatin1StringView(", \"count\": ");
        out += QString::number(counts[i]);
        out += u'}';
        first = false;
    }
    out += u']';
}

// One object, its members in the order url, relevance, searched, title, counts.
void appendJsonObject(QString& out, const store::ReportLine& page,
                      const std::vector<search::Keyword>& keywords) {
    out += QLatin1StringView("{\"url\": ");
    AppendJsonString(out, page.url);
    out += QLatin1StringView(", \"relevance\": ");
    out += QString::number(page.relevance);
    out += QLatin1StringView(", \"searched\": ");
    if (page.searched.isValid())
        AppendJsonString(out, stampText(page.searched));
    else
        out += QLatin1StringView("null");
    out += QLatin1StringView(", \"title\": ");
    // null says that the page has no record; an empty string says that it has one, with no title.
    if (page.recorded)
        AppendJsonString(out, page.title);
    else
        out += QLatin1StringView("null");
    out += QLatin1StringView(", \"counts\": ");
    appendJsonCounts(out, CountsFor(page, keywords), keywords);
    out += u'}';
}

QString reasonOf(const store::VisitRecord& record) {
    return search::ReasonLabel(record.outcome, record.status);
}

QString failedTextLine(const store::VisitRecord& record) {
    return OneLine(search::FailedVisitItem(record)) + u'\n';
}

QString failedCsvHeader() {
    return csvLine({QStringLiteral("url"), QStringLiteral("reason"), QStringLiteral("status"),
                    QStringLiteral("final_url"), QStringLiteral("content_type"),
                    QStringLiteral("bytes"), QStringLiteral("milliseconds"),
                    QStringLiteral("visited"), QStringLiteral("detail")});
}

// The cells must keep the order of failedCsvHeader.
QString failedCsvRow(const store::VisitRecord& record) {
    return csvLine({record.url, reasonOf(record), QString::number(record.status), record.finalUrl,
                    record.contentType, QString::number(record.bytes),
                    QString::number(record.milliseconds), stampText(record.visited),
                    record.detail});
}

// "reason" is the label meant for reading and "key" the outcome as stored. A visit date that is
// not valid gives an empty string here, where a page's "searched" gives null.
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
        report.forEachFailedVisit([&](const store::VisitRecord& record) {
            // next() returns the pending text itself, so the object is appended right after the
            // separator. rowDone follows only when the element is complete.
            array.next() += failedJsonObject(record);
            out.rowDone();
        });
        array.end();
        return;
    }
    // Failed visits have no HTML form of their own: both formats get the plain lines below.
    case ReportFormat::Text:
    case ReportFormat::Html:
        break;
    }
    report.forEachFailedVisit(
        [&](const store::VisitRecord& record) { out.add(failedTextLine(record)); });
}

} // namespace

// A leading =, +, -, @, tab or carriage return can make a spreadsheet take a cell for a formula,
// so an apostrophe is put before it. A comma, quote or line break puts the cell in quotes, with
// each quote inside doubled. The value =1,2" needs both and becomes "'=1,2""".
void AppendCsvCell(QString& out, const QString& value) {
    const bool guarded = !value.isEmpty() && (value.front() == u'=' || value.front() == u'+' ||
                                              value.front() == u'-' || value.front() == u'@' ||
                                              value.front() == u'\t' || value.front() == u'\r');
    bool quoted = false;
    for (const QChar c : value)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quoted = true;
            break;
        }
    // The opening quote comes before the apostrophe, so that the apostrophe is part of the cell's
    // content.
    if (quoted)
        out += u'"';
    if (guarded)
        out += u'\'';
    if (!quoted) {
        out += value;
        return;
    }
    // Copies the value in runs: each run ends with a quote it has found, a second quote follows,
    // and the next run starts behind it. The text after the last quote is added below the loop.
    qsizetype from = 0;
    for (qsizetype at = 0; at < value.size(); ++at)
        if (value[at] == u'"') {
            out.append(value.constData() + from, at + 1 - from);
            out += u'"';
            from = at + 1;
        }
    out.append(value.constData() + from, value.size() - from);
    out += u'"';
}

// Gives one count for each keyword, at the keyword's own index, with -1 where the record has none.
// Both lists are walked forwards in step. With keywords cats, dogs, cats and recorded counts cats
// 3, cats 5, the result is 3, -1, 5.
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
                // Moves on only after a match, so a keyword missing from the record skips nothing,
                // and a repeated keyword finds its second count instead of the first again.
                next = j + 1;
                break;
            }
        }
    }
    return counts;
}

// The members are set by position, so this order must follow their order in ReportChoice.
store::ReportChoice ChoiceFor(const ReportCommand& command) {
    // The html report ranks its pages highest first.
    return store::ReportChoice{
        command.descending || command.format == ReportFormat::Html, command.top,
        command.format == ReportFormat::Csv || command.format == ReportFormat::Json};
}

void WriteReport(search::ReportReader& report, const ReportCommand& command,
                 const QString& searchName, ReportOutput& out) {
    // Tested before the format, so a report of failures never reaches the HTML writer.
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
        report.forEachPage([&](const store::ReportLine& page) {
            appendCsvRow(out.text(), page, keywords);
            out.rowDone();
        });
        return;
    case ReportFormat::Json: {
        JsonArray array(out);
        report.forEachPage([&](const store::ReportLine& page) {
            appendJsonObject(array.next(), page, keywords);
            out.rowDone();
        });
        array.end();
        return;
    }
    case ReportFormat::Text:
        break;
    }
    report.forEachPage([&](const store::ReportLine& page) {
        appendTextLine(out.text(), page, keywords);
        out.rowDone();
    });
}

// Takes whole rows, since it may write everything pending at once. Text appended through text()
// needs its own rowDone.
void ReportOutput::add(const QString& text) {
    pending_ += text;
    rowDone();
}

void ReportOutput::rowDone() {
    // Pieces end where a row ends, so that a terminal's view of them is the whole text's.
    if (pending_.size() >= 32 * 1024) {
        // The size counts UTF-16 units, so a piece goes out once it holds at least 32768 of them,
        // and memory use stays bounded however many rows follow.
        WriteOut(pending_);
        pending_.clear();
    }
}

// Needed after the last row, whatever its size: a short report may never reach rowDone's threshold
// and is then written here in full.
void ReportOutput::finish() {
    WriteOut(pending_);
    pending_.clear();
}

// Drops only what is still pending; pieces that rowDone has already passed to WriteOut stay
// written.
void ReportOutput::giveUp() {
    pending_.clear();
}

} // namespace spindrel::cli
