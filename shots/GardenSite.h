#pragma once

#include "tests/support/LoopbackServer.h"

#include <QString>

namespace spindrel::shots {

// A small site about garden spiders on a loopback server, for the pictures' run. Its pages hold
// the words "spider", "silk" and "web" at varied rates and link to one another, so a crawl
// adds some links, rejects others as duplicates, and ends with relevances that differ.
class GardenSite {
public:
    GardenSite();

    // The home page's address, without "http://", as a user types it.
    QString typedHome() const;
    // The about page's address with "http://".
    QString about() const;

private:
    // A fixed port when it is free, so that pictures made again show the same addresses.
    static constexpr int PreferredPort = 47811;

    test::LoopbackServer server_{PreferredPort};
};

} // namespace spindrel::shots
