#pragma once

#include "failure/FetchFailures.h"
#include "fetch/RobotsFetch.h"

#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace spindrel::ui {
class EventPump;
}
namespace spindrel::fetch {
class Fetcher;
}

namespace spindrel::crawl {

// What the run's robots.txt says of one URL.
struct RobotsVerdict {
    bool allowed = true;
    // Why the host's robots.txt could not be read, which disallows the whole host for the run;
    // None when it was read, or is known to be missing. status is that of its last answer.
    FetchFailure unreadable = FetchFailure::None;
    long status = 0;
};

// robots.txt for one run: each host's (scheme, host and port) is fetched once, with the run's
// User-Agent, and read for its product token; the hosts of the links the walk visits next are
// fetched ahead of their visits, within the places the fetcher leaves free ahead. A
// Crawl-delay longer than the run's own delay slows the host's requests for the rest of the
// run.
class RobotsCheck {
public:
    RobotsCheck(fetch::Fetcher& fetcher, double delaySeconds);
    ~RobotsCheck();
    RobotsCheck(const RobotsCheck&) = delete;
    RobotsCheck& operator=(const RobotsCheck&) = delete;

    // What robots.txt says of url; its host's robots.txt is fetched first when this run has not
    // read it yet, or waited for when it is being fetched ahead, with pump running while it
    // waits. One fetched ahead that reached no server (its name not found, its connection
    // refused or broken) before this visit is fetched again now; any other answer, a time-out
    // included, is the host's for the run. A URL that names no web host is left to its fetch,
    // which refuses it.
    RobotsVerdict check(const QString& url, ui::EventPump& pump);
    // Whether url is known to be allowed without fetching anything: its host's robots.txt was
    // read in this run and allows it. Fetching ahead asks for no page that is not.
    bool knownToAllow(const QString& url) const;
    // The links the walk visits next, one of each host, in walk order, the current one first:
    // the robots.txt of each host not read yet is fetched, the first on a place of its own,
    // the others as long as places ahead are free. Never fails.
    void fetchAhead(const std::vector<QString>& upcoming);
    // Moves the fetches made ahead on; true when a host's robots.txt was read since the last
    // call. Never fails.
    bool poll();
    // Every fetch made ahead but the one a visit waits for is let go.
    void abandonAhead();

private:
    // Begins the fetch of the robots.txt of key (scheme://host:port) for the URL sent.
    void start(const std::string& key, const std::string& sent);
    // What a fetch that ended before the visit of its host came to is kept: a fetch that
    // reached no server is left to be made again at the visit.
    void keep(const std::string& key, fetch::RobotsAnswer answer);
    void settle(const std::string& key, fetch::RobotsAnswer answer);
    // The fetcher leaves the places of the fetches made ahead free.
    void holdPlaces();

    fetch::Fetcher& fetcher_;
    double delaySeconds_;
    std::string userAgent_;
    std::string productToken_;
    fetch::RobotsFetches fetches_;
    std::map<std::string, fetch::RobotsAnswer> hosts_; // read in this run
    std::set<std::string> failedAhead_;                // made again at the visit
    std::string current_; // the host of the link being visited: its fetch needs no place
    std::string waitingFor_;
    bool read_ = false; // a host's robots.txt was read since poll
};

} // namespace spindrel::crawl
