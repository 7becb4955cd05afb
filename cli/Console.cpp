#include "cli/Console.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>

namespace spindrel::cli {

void WriteOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

void WriteOut(const QString& text) {
    WriteOut(text.toUtf8());
}

void FlushOut() {
    std::fflush(stdout);
}

void WriteError(const QString& text) {
    WriteErrorBytes(
        (QCoreApplication::applicationName() + QStringLiteral(": ") + OneLine(text) + u'\n')
            .toUtf8());
}

void WriteErrorBytes(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString OneLine(const QString& message) {
    if (!message.contains(u'\n') && !message.contains(u'\r'))
        return message;
    static const QRegularExpression lineBreak(QStringLiteral("[ \t]*(\r\n|\r|\n)[ \t]*"));
    QString line = message;
    return line.replace(lineBreak, QStringLiteral(" "));
}

} // namespace spindrel::cli
