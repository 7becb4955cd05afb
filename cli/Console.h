#pragma once

#include <QByteArray>
#include <QString>

namespace spindrel::cli {

// Standard output and standard error as the program writes them: UTF-8 text.
void WriteOut(const QByteArray& bytes);
void WriteOut(const QString& text);
void FlushOut();

// A line on standard error that begins with the program's name: "spindrel-cli: text".
void WriteError(const QString& text);
// Bytes on standard error as they are (the progress line).
void WriteErrorBytes(const QByteArray& bytes);

// A message as one line: each line break inside it, with the blanks around it, becomes one
// blank.
QString OneLine(const QString& message);

} // namespace spindrel::cli
