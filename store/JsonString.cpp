/*
 * Writes text as a JSON string literal directly into a caller's buffer; JsonString wraps the
 * appending form for callers that want the literal alone.
 */
#include "store/JsonString.h"

namespace spindrel::store {

// Copies the runs between the characters that need escaping whole.
void AppendJsonString(QString& out, QStringView value) {
    out += u'"';
    const QChar* text = value.constData();
    qsizetype from = 0;
    for (qsizetype at = 0; at < value.size(); ++at) {
        const char16_t c = text[at].unicode();
        // Only the quote, the backslash and controls below 0x20 need escaping; everything else
        // waits for the next run to be copied.
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(text + from, at - from);
        from = at + 1;
        switch (c) {
        case u'"':
            out += QLatin1StringView("\\\"");
            break;
        case u'\\':
            out += QLatin1StringView("\\\\");
            break;
        case u'\n':
            out += QLatin1StringView("\\n");
            break;
        case u'\r':
            out += QLatin1StringView("\\r");
            break;
        case u'\t':
            out += QLatin1StringView("\\t");
            break;
        default:
            out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        }
    }
    // The tail after the last escape, or the whole value when nothing was escaped.
    out.append(text + from, value.size() - from);
    out += u'"';
}

QString JsonString(QStringView value) {
    QString out;
    out.reserve(value.size() + 2);
    AppendJsonString(out, value);
    return out;
}

} // namespace spindrel::store
