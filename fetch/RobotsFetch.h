#pragma once

#include "failure/FetchFailures.h"
#include "fetch/FetchThread.h"
#include "fetch/Robots.h"
#include "fetch/Transfer.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::fetch {

// The redirects a robots.txt fetch follows.
inline constexpr long MaxRobotsRedirects = 5;

// The most that one stretch between two moves of the fetches counts against their time limits:
// a longer one is the program's wait (a box up, the program stopped), not the server's silence,
// and an answer that arrived meanwhile is read at the next move.
inline constexpr std::chrono::seconds RobotsLongestCountedWait{1};

// What the fetch of one robots.txt came to. An answer of 2xx gives its rules; 4xx, or more than
// MaxRobotsRedirects redirects, means there is none, so everything is allowed; any other answer
// (5xx), or none at all, disallows everything, and failure says why the file could not be read.
struct RobotsAnswer {
    RobotsRules rules = RobotsRules::DisallowAll();
    FetchFailure failure = FetchFailure::None; // None: read, or known to be missing
    long status = 0;                           // of the last answer; 0 without one
};

// robots.txt fetches, many at once, each under a key (its host), on the thread that asks for
// them: they move on whenever poll or wait is called. Each has its time limit on a clock of its
// own, which runs from its start while the fetches are moved on (RobotsLongestCountedWait), and
// reads the first MaxRobotsBytes of its body.
class RobotsFetches {
public:
    RobotsFetches();
    ~RobotsFetches();
    RobotsFetches(const RobotsFetches&) = delete;
    RobotsFetches& operator=(const RobotsFetches&) = delete;

    // Begins fetching robotsUrl (RobotsUrlOf) under key with userAgent, read for productToken,
    // within timeoutMs. A name that is reserved never to resolve (".invalid") is not looked up:
    // its answer is there at once. Never fails: a fetch that cannot be begun has its answer too.
    void start(const std::string& key, const std::string& robotsUrl, const std::string& userAgent,
               const std::string& productToken, long timeoutMs);
    // Whether a fetch under key is under way or has an answer not taken yet.
    bool holds(const std::string& key) const;
    // How many fetches are under way, and whether key's is.
    std::size_t running() const { return running_.size(); }
    bool runs(const std::string& key) const { return running_.count(key) != 0; }
    // Moves every fetch on without waiting; true when one ended since the last call.
    bool poll();
    // The answer of key's fetch once it ended (it is then forgotten); nothing while it runs or
    // when there is none.
    std::optional<RobotsAnswer> take(const std::string& key);
    // The answers of every fetch that ended, but keep's, as key and answer; they are forgotten.
    std::vector<std::pair<std::string, RobotsAnswer>> takeAnswersBut(const std::string& keep);
    // Waits for key's fetch to end (it must be held), with pump running every few tens of
    // milliseconds, and takes its answer.
    RobotsAnswer wait(const std::string& key, ui::EventPump& pump);
    // Ends every fetch under way but keep's, and forgets them.
    void abandonAllBut(const std::string& keep);

private:
    struct Running;

    void collect();
    void end(std::map<std::string, std::unique_ptr<Running>>::iterator found, CURLcode code);
    // Moves the clock of every fetch still under way on by the time since the last move, and
    // ends those whose clock passed their time limit.
    void endThoseOutOfTime(std::chrono::steady_clock::time_point now,
                           std::chrono::steady_clock::time_point movedBefore);

    MultiHandle multi_;
    std::map<std::string, std::unique_ptr<Running>> running_;
    std::map<std::string, RobotsAnswer> answers_;
    bool endedSincePoll_ = false;
    std::chrono::steady_clock::time_point lastCollect_{};
};

} // namespace spindrel::fetch
