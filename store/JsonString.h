#pragma once

#include <QString>
#include <QStringView>

namespace spindrel::store {

// Appends value to out as a JSON string literal, quotes included: the records' keyword counts
// and the reports' json are written by hand, as a document built for each of them costs far
// more than the row it describes.
void AppendJsonString(QString& out, QStringView value);

// The same literal on its own.
QString JsonString(QStringView value);

} // namespace spindrel::store
