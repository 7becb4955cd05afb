#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace spindrel::cli {

// A help text: the usage lines, the description and the options, each with its names, its
// value and what it does, wrapped to fit a terminal of 80 columns. The description's
// paragraphs are separated by an empty line; a line that begins with a blank (a table) is kept
// as it is.
QString FormatHelp(const QString& usage, const QString& description,
                   const QList<QCommandLineOption>& options);

} // namespace spindrel::cli
