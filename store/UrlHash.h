#pragma once

#include <QString>

#include <cstddef>

namespace spindrel::store {

// A hash of a URL for the in-memory sets of links a crawl keeps: Qt's string hash costs more
// than the rest of a duplicate link's handling, and a plain one over the URL's units, eight
// bytes at a time, will do.
struct UrlHash {
    std::size_t operator()(const QString& url) const noexcept;
};

} // namespace spindrel::store
