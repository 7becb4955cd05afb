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

QString asText(const std::vector<search::ReportRow>& rows) {
    QString out;
    for (const search::ReportRow& row : rows)
        out += OneLine(search::ReportItem(row.url, row.relevance)) + u'\n';
    return out;
}

QString asCsv(const std::vector<search::ReportRow>& rows) {
    QString out = QStringLiteral("url,relevance,searched\r\n");
    for (const search::ReportRow& row : rows)
        out += csvField(row.url) + u',' + QString::number(row.relevance) + u',' +
               csvField(stampText(row.searched)) + QStringLiteral("\r\n");
    return out;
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

// One object per line, its members in the order url, relevance, searched.
QString asJson(const std::vector<search::ReportRow>& rows) {
    if (rows.empty())
        return QStringLiteral("[]\n");
    QString out = QStringLiteral("[\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const search::ReportRow& row = rows[i];
        out += QStringLiteral("  {\"url\": ") + jsonString(row.url) +
               QStringLiteral(", \"relevance\": ") + QString::number(row.relevance) +
               QStringLiteral(", \"searched\": ") +
               (row.searched.isValid() ? jsonString(stampText(row.searched))
                                       : QStringLiteral("null")) +
               (i + 1 < rows.size() ? QStringLiteral("},\n") : QStringLiteral("}\n"));
    }
    return out + QStringLiteral("]\n");
}

} // namespace

QString FormatReport(const std::vector<search::ReportRow>& rows, ReportFormat format) {
    switch (format) {
    case ReportFormat::Csv:
        return asCsv(rows);
    case ReportFormat::Json:
        return asJson(rows);
    case ReportFormat::Text:
        break;
    }
    return asText(rows);
}

} // namespace spindrel::cli
