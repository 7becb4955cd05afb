#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstring>

namespace spindrel::store {

// A hash of a URL for the in-memory sets of links a crawl keeps: Qt's string hash costs more
// than the rest of a duplicate link's handling, and a plain one over the URL's units, eight
// bytes at a time, will do.
// Both take a view, so that a set of URLs is searched for a part of a longer string without
// copying it out first.
struct UrlHash {
    using is_transparent = void;
    std::size_t operator()(QStringView url) const noexcept;
};

// Equality for the same sets: the units compared as bytes, which costs less than QString's
// comparison, made for ordering.
struct UrlEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept {
        return a.size() == b.size() && std::memcmp(a.constData(), b.constData(),
                                                   std::size_t(a.size()) * sizeof(QChar)) == 0;
    }
};

} // namespace spindrel::store
