#pragma once

#include <QByteArray>
#include <QString>

namespace spindrel::cli {

// Standard output and standard error as the program writes them: UTF-8 text. Text bound for a
// terminal shows the control characters it holds (from pages, say) as U+FFFD, so that no page
// can move the cursor, retitle the window or hide what was written; files and pipes get the
// text as it is.
//
// Standard output is buffered and written whole; a standard output that is not ready (one
// left non-blocking by whoever opened it) is waited for. The first write that fails ends all
// output: later text is dropped, and the cause is kept.
void WriteOut(const QString& text);
// Writes what is buffered; false when something written to standard output did not arrive.
bool FlushOut();
// True once a write to standard output has failed.
bool OutputFailed();
// "cannot write to standard output: " and the cause, the first time it is asked after a
// failed write; empty otherwise, so that the cause is told once.
QString TakeOutputFailure();

// A line on standard error that begins with the program's name: "spindrel-cli: text".
void WriteError(const QString& text);
// The bytes of that line, to write later.
QByteArray ErrorLineBytes(const QString& text);
// Text on standard error as it is, with the program's own terminal codes (the progress line).
void WriteErrorRaw(const QString& text, const QByteArray& codes = {});

// True when standard output and standard error are one terminal, so a line written to one is
// seen by whoever reads the other.
bool OutputAndErrorShareATerminal();

// The reason of a failure whose message a line of standard output already holds: a line on
// standard error too, for scripts and for whoever sent standard output elsewhere, but not when
// both are one terminal, where it would be read twice. True when it was written.
bool WriteReasonOnError(const QString& reason);

// A message as one line: each line break inside it, with the blanks around it, becomes one
// blank.
QString OneLine(const QString& message);

// The text with every control character but tab, line feed and a carriage return before a line
// feed, and every mark that turns the direction of text (which could make a link read as
// another), shown as U+FFFD.
QString ForTerminal(const QString& text);

} // namespace spindrel::cli
