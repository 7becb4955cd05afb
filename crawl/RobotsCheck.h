#pragma once

#include "fetch/Robots.h"

#include <QString>

#include <map>
#include <string>

namespace spindrel::ui {
class EventPump;
}
namespace spindrel::fetch {
class Fetcher;
}

namespace spindrel::crawl {

// robots.txt for one run: each host's (scheme, host and port) is fetched once, before the first
// visit to it, with the run's User-Agent, and read for its product token. A Crawl-delay longer
// than the run's own delay slows the host's requests for the rest of the run.
class RobotsCheck {
public:
    RobotsCheck(fetch::Fetcher& fetcher, double delaySeconds);

    // Whether url may be visited; its host's robots.txt is fetched first when this run has not
    // read it yet, with pump running while it waits. A URL that names no web host is left to
    // its fetch, which refuses it.
    bool allows(const QString& url, ui::EventPump& pump);
    // Whether url is known to be allowed without fetching anything: its host's robots.txt was
    // read in this run and allows it. Fetching ahead asks for no page that is not.
    bool knownToAllow(const QString& url) const;

private:
    fetch::Fetcher& fetcher_;
    double delaySeconds_;
    std::string userAgent_;
    std::string productToken_;
    std::map<std::string, fetch::RobotsRules> hosts_;
};

} // namespace spindrel::crawl
