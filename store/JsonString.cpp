#include "store/JsonString.h"

#include <algorithm>

namespace spindrel::store {

namespace {

bool needsEscape(QChar c) {
    return c.unicode() < 0x20 || c == u'"' || c == u'\\';
}

} // namespace

void AppendJsonString(QString& out, QStringView value) {
    out += u'"';
    // Most texts hold nothing to escape and are copied whole.
    if (std::none_of(value.begin(), value.end(), needsEscape)) {
        out += value;
        out += u'"';
        return;
    }
    for (const QChar c : value) {
        switch (c.unicode()) {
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
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

QString JsonString(QStringView value) {
    QString out;
    out.reserve(value.size() + 2);
    AppendJsonString(out, value);
    return out;
}

} // namespace spindrel::store
