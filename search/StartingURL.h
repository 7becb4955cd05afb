#pragma once

#include <QString>

namespace spindrel::search {

// The starting URL for a typed address: an address that begins with "http://" or "https://"
// (any letter case) is kept as typed; anything else gets "http://" in front of it.
QString StartingURL(const QString& typed);

} // namespace spindrel::search
