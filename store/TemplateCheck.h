#pragma once

#include <QString>

namespace spindrel::store {

// What makes the copy of the template at path unfit to start a search from, or the empty text
// when it is the empty search the build makes: the tables, index and marks of
// store/template.sql, with no row in them. A template changed by hand would pass its links and
// keywords on to every search made from it.
QString TemplateChange(const QString& path);

} // namespace spindrel::store
