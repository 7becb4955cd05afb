#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace spindrel::search {

// Where a link stands in the tree of URLs, from the top down, for the walk that learns where
// the relevant pages of a site lie: its host and port; then each folder of its path, as the
// prefix that ends in "/"; then, in the last segment (lower-cased, without its extension),
// each prefix that ends before a "-", "_" or ".". Only the first depth places are given.
// "http://h/library/asyncio-task.html" gives h, h/library/, h/library/asyncio.
std::vector<QString> UrlChain(QStringView url, std::size_t depth);

} // namespace spindrel::search
