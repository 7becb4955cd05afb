#pragma once

#include <QByteArray>
#include <QString>

namespace spindrel::cli {

// Standard output and standard error as the program writes them: UTF-8 text. Text bound for a
// terminal shows the control characters it holds (from pages, say) as U+FFFD, so that no page
// can move the cursor, retitle the window or hide what was written; files and pipes get the
// text as it is.
void WriteOut(const QString& text);
// Ends with false when something written to standard output did not arrive (a full disk).
bool FlushOut();

// A line on standard error that begins with the program's name: "spindrel-cli: text".
void WriteError(const QString& text);
// Text on standard error as it is, with the program's own terminal codes (the progress line).
void WriteErrorRaw(const QString& text, const QByteArray& codes = {});

// A message as one line: each line break inside it, with the blanks around it, becomes one
// blank.
QString OneLine(const QString& message);

// The text with every control character but tab, line feed and a carriage return before a line
// feed shown as U+FFFD.
QString ForTerminal(const QString& text);

} // namespace spindrel::cli
