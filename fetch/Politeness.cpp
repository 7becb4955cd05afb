/*
 * Turns the text of a Retry-After header into a wait from zero to MaxRetryAfter, trying a whole
 * number of seconds first and an HTTP date second.
 */
#include "fetch/Politeness.h"

#include <QDateTime>
#include <QString>

#include <algorithm>

namespace spindrel::fetch {

std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view header) {
    const QString text = QString::fromLatin1(header.data(), qsizetype(header.size())).trimmed();
    bool whole = false;
    const qlonglong seconds = text.toLongLong(&whole);
    std::chrono::milliseconds wait{0};
    if (whole) {
        if (seconds < 0)
            return std::nullopt;
        // Capped while still in seconds, since a huge count would overflow when converted to
        // milliseconds.
        wait = std::chrono::seconds(std::min<qlonglong>(seconds, MaxRetryAfter.count()));
    } else {
        // An HTTP date names its zone GMT, which the mail date reader wants as an offset.
        QString date = text;
        if (date.endsWith(QStringLiteral(" GMT")))
            date = date.chopped(4) + QStringLiteral(" +0000");
        const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
        if (!when.isValid())
            return std::nullopt;
        // A date already past asks for no wait, which differs from the nullopt of an unreadable
        // header.
        wait = std::chrono::milliseconds(
            std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when)));
    }
    return std::min<std::chrono::milliseconds>(wait, MaxRetryAfter);
}

} // namespace spindrel::fetch
