#pragma once

#include <QString>

namespace spindrel::store {

// The file named by a connection string: pairs are separated by ";", key and value by "=",
// blanks around keys and values do not count, and keys compare without regard to letter case.
// "Data Source" names the file; as the last pair its value runs to the end of the string, so a
// path may hold ";". Empty when no Data Source is given.
QString dataSourceOf(const QString& connectionString);

} // namespace spindrel::store
