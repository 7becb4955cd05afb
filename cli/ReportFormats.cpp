#include "cli/ReportFormats.h"

#include "cli/Console.h"
#include "store/FieldValues.h"

namespace spindrel::cli {

namespace {

QString stampText(const QDateTime& searched) {
    return searched.isValid() ? store::storedDateText(searched) : QString();
}

QString csvField(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') &&
        !value.contains(u'\n'))
        return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString jsonString(const QString& value) {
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

} // namespace

ReportWriter::ReportWriter(ReportFormat format) : format_(format) {}

QString ReportWriter::begin() const {
    if (format_ == ReportFormat::Csv)
        return QStringLiteral("url,relevance,searched\r\n");
    return {};
}

void ReportWriter::append(QString& out, const search::ReportRow& row) {
    switch (format_) {
    case ReportFormat::Csv:
        out += csvField(row.url) + u',' + QString::number(row.relevance) + u',' +
               csvField(stampText(row.searched)) + QStringLiteral("\r\n");
        break;
    case ReportFormat::Json:
        // One object per line, its members in the order url, relevance, searched.
        out +=
            (rows_ == 0 ? QStringLiteral("[\n  {\"url\": ") : QStringLiteral(",\n  {\"url\": ")) +
            jsonString(row.url) + QStringLiteral(", \"relevance\": ") +
            QString::number(row.relevance) + QStringLiteral(", \"searched\": ") +
            (row.searched.isValid() ? jsonString(stampText(row.searched))
                                    : QStringLiteral("null")) +
            u'}';
        break;
    case ReportFormat::Text:
        out += OneLine(search::ReportItem(row.url, row.relevance)) + u'\n';
        break;
    }
    ++rows_;
}

QString ReportWriter::end() const {
    if (format_ != ReportFormat::Json)
        return {};
    return rows_ == 0 ? QStringLiteral("[]\n") : QStringLiteral("\n]\n");
}

QString FormatReport(const std::vector<search::ReportRow>& rows, ReportFormat format) {
    ReportWriter writer(format);
    QString out = writer.begin();
    for (const search::ReportRow& row : rows)
        writer.append(out, row);
    return out + writer.end();
}

} // namespace spindrel::cli
