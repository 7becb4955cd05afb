/*
 * Starts the command-line program as a child process, gathers how it ended and what it wrote, and
 * turns its output and its search files into values that tests compare. A run passes through
 * prepareCli, a start and finishCli. runCli does all three, while a test that must act during the
 * run can call the outer two around its own start. The remaining functions share no state with a
 * run: they read a search file, poll a condition or parse CSV text.
 */
#include "tests/cli/CliProcess.h"

#include "tests/support/SearchFile.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace spindrel::test {

QString cliPath() {
    return QStringLiteral(SPINDREL_CLI_PATH);
}

// The last line end closes a line and opens none: "a\n\nb\n" gives "a", "" and "b", and empty
// output gives no lines.
std::vector<QString> CliResult::outLines() const {
    std::vector<QString> lines;
    const QString text = QString::fromUtf8(out);
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lines.push_back(text.mid(start));
            break;
        }
        lines.push_back(text.mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

void PrintTo(const CliResult& result, std::ostream* out) {
    *out << "finished=" << result.finished << " crashed=" << result.crashed
         << " exit=" << result.exitCode << "\n--- stdout:\n"
         << result.out.left(4000).toStdString() << "\n--- stderr:\n"
         << result.err.left(4000).toStdString();
}

void prepareCli(QProcess& process, const QStringList& arguments, const QString& program,
                const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    // Removed after extra is merged, so neither the caller's variables nor the inherited ones can
    // bring a display back. The platform name below is set last for the same reason.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    process.setProcessEnvironment(environment);
    process.setProgram(program.isEmpty() ? cliPath() : program);
    process.setArguments(arguments);
}

CliResult finishCli(QProcess& process, int timeoutMs) {
    CliResult result;
    // The state is asked first because waitForFinished returns false for a process that has
    // already ended, which would read as a timeout.
    result.finished = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        // Waits for the killed process to be gone, so that the status and output below are final.
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

CliResult runCli(const QStringList& arguments, const QString& program,
                 const QProcessEnvironment& extra) {
    QProcess process;
    prepareCli(process, arguments, program, extra);
    process.start();
    return finishCli(process);
}

std::vector<QString> storedLinks(const QString& path) {
    std::vector<QString> lines;
    for (const LinkRow& row : readLinks(path))
        lines.push_back(QStringLiteral("%1 starting=%2 relevance=%3 %4")
                            .arg(row.url)
                            .arg(row.starting)
                            .arg(row.relevance)
                            .arg(row.searched == NeverSearchedText ? QStringLiteral("unvisited")
                                                                   : QStringLiteral("visited")));
    return lines;
}

std::vector<QString> storedKeywords(const QString& path) {
    std::vector<QString> lines;
    for (const KeywordRow& row : readKeywords(path))
        lines.push_back(row.keyword + u':' + QString::number(row.importance));
    return lines;
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Checked only after done() has failed, so a condition that already holds returns at once.
        if (clock.elapsed() > 60000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// A record is pushed only at a CR LF outside quotes. For example, a,"b""c" followed by CR LF gives
// one record of a and b"c, while a comma or line break inside quotes stays in its field.
std::vector<QStringList> parseCsv(const QString& text) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                // Steps over the second quote of the pair, which would otherwise close the field.
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

} // namespace spindrel::test
