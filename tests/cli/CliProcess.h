#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

namespace spindrel::test {

// The command-line program as built beside the windowed one.
QString cliPath();

// How a run of the command-line program ended, with everything it wrote.
struct CliResult {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // Standard output split into lines, without their line ends.
    std::vector<QString> outLines() const;
    QString errText() const { return QString::fromUtf8(err); }
};
void PrintTo(const CliResult& result, std::ostream* out);

// Prepares process to start the command-line program with arguments, in an environment with
// no display at all: a program that needed one would fail at once. extra adds to or replaces
// variables of that environment.
void prepareCli(QProcess& process, const QStringList& arguments, const QString& program = {},
                const QProcessEnvironment& extra = {});

// Waits for a started program's end and collects what it wrote.
CliResult finishCli(QProcess& process, int timeoutMs = 120000);

// Runs the command-line program (program, when given, instead of the built one) to its end.
CliResult runCli(const QStringList& arguments, const QString& program = {},
                 const QProcessEnvironment& extra = {});

// The links of a search file as comparable lines: URL, starting, relevance and whether the link
// was visited (stamps differ between runs), in stored order.
std::vector<QString> storedLinks(const QString& path);
// Splits RFC 4180 text into records of fields.
std::vector<QStringList> parseCsv(const QString& text);

// The keywords as "keyword:importance", in stored order.
std::vector<QString> storedKeywords(const QString& path);

// Waits until done() or a minute has passed; false then.
bool waitFor(const std::function<bool()>& done);

} // namespace spindrel::test
