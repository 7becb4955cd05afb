#pragma once

#include "tests/cli/CliProcess.h"

#include <QByteArray>
#include <QStringList>

namespace spindrel::test {

// A pseudo-terminal whose slave end the program gets as its standard error (and output), so
// that it writes as it would to a user's terminal of the given width.
class PseudoTerminal {
public:
    explicit PseudoTerminal(unsigned short columns);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isOpen() const { return master_ >= 0 && slave_ >= 0; }

    enum Streams { ErrorOnly, OutputAndError };
    // Runs the command-line program with the terminal as its standard error (and output), and
    // gathers in written what it writes there; elapsedMs gets the run's time as seen from here.
    CliResult runCli(const QStringList& arguments, Streams streams, qint64* elapsedMs = nullptr);

    QByteArray written;

private:
    void drain();

    int master_ = -1;
    int slave_ = -1;
};

} // namespace spindrel::test
