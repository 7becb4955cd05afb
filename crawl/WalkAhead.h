#pragma once

#include "toolkit/WatchedToolkit.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace spindrel::fetch {
class Fetcher;
}
namespace spindrel::search {
class SearchFile;
}

namespace spindrel::crawl {

class RunFrontEnd;

// Fetching ahead during one run. At each visit the fetcher is told the links the walk
// will visit next; a cancel request noticed at any event pump of the run, and the end of the
// run however it ends, abandon every fetch made ahead, and no more are asked for.
class WalkAhead {
public:
    WalkAhead(fetch::Fetcher& fetcher, RunFrontEnd& frontEnd, ui::Toolkit& toolkit);
    ~WalkAhead();
    WalkAhead(const WalkAhead&) = delete;
    WalkAhead& operator=(const WalkAhead&) = delete;

    // The toolkit the run uses, so that its pumps are watched.
    ui::Toolkit& toolkit() { return watched_; }

    // A visit of url, the current link of file, begins; at most visitsLeft visits follow it in
    // this run. Never fails: fetching ahead only saves time.
    void visiting(search::SearchFile& file, const QString& url, std::int32_t visitsLeft);
    // Only links for which wanted says true are fetched ahead (the run's robots.txt check).
    void onlyFetchAhead(std::function<bool(const QString&)> wanted) { wanted_ = std::move(wanted); }
    // The walk is over: every fetch made ahead is abandoned, and no more are asked for.
    void stop();

private:
    void watch();

    fetch::Fetcher& fetcher_;
    RunFrontEnd& frontEnd_;
    ui::WatchedToolkit watched_;
    bool stopped_ = false;
    std::function<bool(const QString&)> wanted_;
};

} // namespace spindrel::crawl
