/*
 * Turns the command line's text into bytes for standard output and standard error. WriteOut
 * appends to one buffer shared by the process, FlushOut empties it, and the first failed write is
 * remembered there, so that later text is dropped and the cause can be told once. Standard error
 * has no buffer: its text goes straight to writeAll. Nothing flushes at exit, so a caller has to
 * end with FlushOut or the last text is lost.
 */
#include "cli/Console.h"

#include "text/DirectionMarks.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace spindrel::cli {

namespace {

// Output gathers up to this much before it is written, as a buffered stream would.
constexpr qsizetype OutputBufferBytes = 64 * 1024;

// Asked once and kept, so a descriptor redirected after the first call is still treated as it was.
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

// Writes every byte, waiting while the descriptor is not ready; 0, or the errno of the write
// that failed, read at once so that nothing later can change it.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= std::size_t(written);
            continue;
        }
        // A write that takes nothing and sets no errno counts as an input/output error; repeating
        // it could loop forever.
        if (written == 0)
            return EIO;
        const int cause = errno;
        if (cause == EINTR)
            continue;
        if (cause != EAGAIN && cause != EWOULDBLOCK)
            return cause;
        // Waits without a time limit. A poll broken off by a signal goes back to write, which
        // reports any real failure itself.
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

struct Output {
    QByteArray pending;
    int failure = 0; // the errno of the first failed write
    bool failureTold = false;
};

Output& output() {
    static Output out;
    return out;
}

void writeError(const QByteArray& bytes) {
    (void)writeAll(STDERR_FILENO, bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

void WriteOut(const QString& text) {
    Output& out = output();
    if (out.failure != 0)
        return;
    out.pending += encoded(text, outputIsTerminal());
    // A terminal shows each line as it comes.
    if (outputIsTerminal() || out.pending.size() >= OutputBufferBytes)
        FlushOut();
}

bool FlushOut() {
    Output& out = output();
    if (out.failure == 0 && !out.pending.isEmpty())
        out.failure =
            writeAll(STDOUT_FILENO, out.pending.constData(), std::size_t(out.pending.size()));
    // Cleared after a failure too: part of the bytes may already have gone out, so a second try
    // could repeat them.
    out.pending.clear();
    return out.failure == 0;
}

bool OutputFailed() {
    return output().failure != 0;
}

QString TakeOutputFailure() {
    Output& out = output();
    if (out.failure == 0 || out.failureTold)
        return {};
    out.failureTold = true;
    return QStringLiteral("cannot write to standard output: %1")
        .arg(QString::fromLocal8Bit(std::strerror(out.failure)));
}

void WriteError(const QString& text) {
    writeError(ErrorLineBytes(text));
}

// OneLine comes first, since ForTerminal would turn a lone carriage return into U+FFFD before it
// could become a blank. The final line feed is added after OneLine, which would otherwise replace
// it.
QByteArray ErrorLineBytes(const QString& text) {
    return encoded(QCoreApplication::applicationName() + QStringLiteral(": ") + OneLine(text) +
                       u'\n',
                   errorIsTerminal());
}

// The codes bypass ForTerminal, which would replace their escape characters.
void WriteErrorRaw(const QString& text, const QByteArray& codes) {
    writeError(codes + encoded(text, errorIsTerminal()));
}

bool OutputAndErrorShareATerminal() {
    if (!outputIsTerminal() || !errorIsTerminal())
        return false;
    // Both are known to be terminals here, so equal device numbers mean the same one. If fstat
    // fails the answer is false, and a reason is then written twice rather than left out.
    struct stat out {};
    struct stat err {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

bool WriteReasonOnError(const QString& reason) {
    FlushOut();
    if (OutputAndErrorShareATerminal())
        return false;
    WriteError(reason);
    return true;
}

QString OneLine(const QString& message) {
    if (!message.contains(u'\n') && !message.contains(u'\r'))
        return message;
    // The pair \r\n stands first among the choices, so "a \r\n b" becomes "a b" with one blank,
    // not two.
    static const QRegularExpression lineBreak(QStringLiteral("[ \t]*(\r\n|\r|\n)[ \t]*"));
    QString line = message;
    return line.replace(lineBreak, QStringLiteral(" "));
}

QString ForTerminal(const QString& text) {
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (text::TurnsTextDirection(c.unicode())) {
            shown[i] = QChar::ReplacementCharacter;
            continue;
        }
        if (c.category() != QChar::Other_Control || c == u'\t' || c == u'\n')
            continue;
        if (c == u'\r' && i + 1 < shown.size() && shown[i + 1] == u'\n')
            continue;
        shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace spindrel::cli
