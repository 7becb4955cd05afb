#include "cli/Console.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <unistd.h>

#include <cstdio>

namespace spindrel::cli {

namespace {

bool outputIsTerminal() {
    static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    return terminal;
}

bool errorIsTerminal() {
    static const bool terminal = ::isatty(STDERR_FILENO) != 0;
    return terminal;
}

QByteArray encoded(const QString& text, bool terminal) {
    return (terminal ? ForTerminal(text) : text).toUtf8();
}

void writeError(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void WriteOut(const QString& text) {
    const QByteArray bytes = encoded(text, outputIsTerminal());
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

bool FlushOut() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void WriteError(const QString& text) {
    writeError(
        encoded(QCoreApplication::applicationName() + QStringLiteral(": ") + OneLine(text) + u'\n',
                errorIsTerminal()));
}

void WriteErrorRaw(const QString& text, const QByteArray& codes) {
    writeError(codes + encoded(text, errorIsTerminal()));
}

QString OneLine(const QString& message) {
    if (!message.contains(u'\n') && !message.contains(u'\r'))
        return message;
    static const QRegularExpression lineBreak(QStringLiteral("[ \t]*(\r\n|\r|\n)[ \t]*"));
    QString line = message;
    return line.replace(lineBreak, QStringLiteral(" "));
}

QString ForTerminal(const QString& text) {
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.category() != QChar::Other_Control || c == u'\t' || c == u'\n')
            continue;
        if (c == u'\r' && i + 1 < shown.size() && shown[i + 1] == u'\n')
            continue;
        shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace spindrel::cli
