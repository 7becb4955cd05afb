#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace spindrel::test {

// Paths that name something other than a regular file, as a search might be named by mistake
// or by malice: reading one could block for ever or touch a device.
struct NonRegularFile {
    const char* name;   // for the test's trace and the file name
    const char* reason; // a word the refusal must hold
    std::function<void(const QString& path)> make;
};

// A FIFO, a folder, a device behind a symbolic link, and a socket.
const std::vector<NonRegularFile>& nonRegularFiles();

// What the path is, looked at without opening it: its kind, and for a folder its entries, for a
// symbolic link its target. Equal before and after means the path was not touched.
QString describeWithoutOpening(const QString& path);

} // namespace spindrel::test
