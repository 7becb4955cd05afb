#pragma once

#include <QString>

namespace spindrel::fetch {

// The name every request of the program carries unless a search names another: the program,
// its version and, when the build knows it, the project's address.
inline QString ProgramUserAgent() {
    const QString address = QStringLiteral(SPINDREL_HOMEPAGE);
    return QStringLiteral("Spindrel/" SPINDREL_VERSION) +
           (address.isEmpty() ? QString() : QStringLiteral(" (+") + address + u')');
}

// The product token of an agent, by which robots.txt names it: its first run of letters,
// "_" and "-" ("Spindrel" for "Spindrel/1.0 (+...)").
inline QString ProductToken(const QString& userAgent) {
    QString token;
    for (const QChar c : userAgent) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '-'))
            break;
        token += c;
    }
    return token;
}

} // namespace spindrel::fetch
