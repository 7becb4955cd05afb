#include "fetch/FetchPlan.h"

#include <algorithm>
#include <utility>

namespace spindrel::fetch {
namespace {

// Pages that arrived for links that left the list, held outside the places ahead: walking
// best-first, the next links change at every visit, and a page fetched for a link that fell
// back would otherwise keep a link now first from being fetched ahead (or, dropped, be asked
// for again at its visit). They stay within the bytes held ahead.
constexpr std::size_t MostPagesKeptAside = MostPagesSetAside;

// A fetch for url with the time limit timeoutMs (the fetcher's other settings are the run's).
bool sameFetch(const FetchRequest& request, const QString& url, long timeoutMs) {
    return request.timeoutMs == timeoutMs && request.url == url;
}

} // namespace

// Pages already fetched but not yet visited are listed too, as they are still running in the
// plan's sense; the pinned fetch is left out.
std::vector<std::pair<QString, std::uint64_t>> FetchPlan::madeAhead() const {
    std::vector<std::pair<QString, std::uint64_t>> made;
    for (std::size_t i = pinned_ ? 1 : 0; i < entries_.size(); ++i)
        if (entries_[i].running)
            made.emplace_back(entries_[i].request.url, entries_[i].id);
    return made;
}

FetchPlan::Entry FetchPlan::make(FetchRequest request) {
    Entry entry;
    entry.id = nextId_++;
    // The host is worked out before the request is moved away on the next line.
    entry.host = HostOfTarget(request.target);
    entry.request = std::move(request);
    return entry;
}

void FetchPlan::leave(Entry& entry, Changes& changes) {
    if (entry.running || entry.refused)
        changes.abandons.push_back(entry.id);
    entry.running = false;
    entry.refused = false;
}

FetchPlan::Changes FetchPlan::replace(const std::vector<QString>& upcoming, long timeoutMs,
                                      const RequestMaker& makeRequest) {
    Changes changes;
    std::vector<Entry> old = std::move(entries_);
    entries_.clear();
    entries_.reserve(old.size() + upcoming.size());
    const std::size_t first = pinned_ ? 1 : 0;
    if (pinned_)
        entries_.push_back(std::move(old.front()));
    std::vector<bool> kept(old.size(), false);
    // The list usually moves on by a link or two between calls: the search for each URL goes
    // on from where the one before it was found.
    std::size_t cursor = first;
    for (const QString& url : upcoming) {
        // The pinned fetch is already the list's first: never a second one for its link.
        if (pinned_ && sameFetch(entries_.front().request, url, timeoutMs))
            continue;
        bool found = false;
        const std::size_t count = old.size() - first;
        for (std::size_t step = 0; step < count && !found; ++step) {
            const std::size_t index = first + (cursor - first + step) % count;
            if (!kept[index] && sameFetch(old[index].request, url, timeoutMs)) {
                kept[index] = true;
                old[index].stale = false;
                entries_.push_back(std::move(old[index]));
                cursor = index + 1 < old.size() ? index + 1 : first;
                found = true;
            }
        }
        if (found)
            continue;
        try {
            entries_.push_back(make(makeRequest(url)));
        } catch (const Failure&) {
            // Refused before any transfer: a fetch at the visit refuses it the same way.
        }
    }
    // A fetch already made whose link left the list (walking best-first, the order changes
    // at every visit) is kept behind it: its link is still unvisited and likely visited soon,
    // and dropping it would ask its host for the page again, with the abandoned request
    // perhaps still counted open there. Its page, once arrived, is set aside (schedule).
    // A refusal that waited for its visit is let go with its link: it holds no place, and its
    // visit connects again.
    for (std::size_t index = first; index < old.size(); ++index)
        if (!kept[index] && old[index].running) {
            old[index].stale = true;
            entries_.push_back(std::move(old[index]));
        } else if (!kept[index]) {
            leave(old[index], changes);
        }
    return schedule(std::move(changes));
}

FetchPlan::Changes FetchPlan::ended(const std::vector<EndedFetch>& ended) {
    Changes changes;
    for (const EndedFetch& end : ended)
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& entry = entries_[i];
            if (entry.id != end.id || !entry.running)
                continue;
            entry.ended = true;
            if (end.noRequestMade && !(pinned_ && i == 0)) {
                // Its outcome stays with the fetch thread for the visit: a connection refused
                // or a name not found is what the visit's own connection would meet.
                entry.running = false;
                entry.ended = false;
                entry.refused = true;
            }
            break;
        }
    return schedule(std::move(changes));
}

FetchPlan::Changes FetchPlan::pinAhead(FetchRequest request) {
    if (pinned_)
        return Changes();
    std::uint64_t id = 0;
    Changes changes = pin(std::move(request), id);
    pinnedAhead_ = true;
    return changes;
}

FetchPlan::Changes FetchPlan::pin(FetchRequest request, std::uint64_t& pinnedId) {
    Changes changes;
    // A fetch pinned ahead of a visit that turned out to be another's is let go: it held the
    // visit's own place, which this one takes.
    if (pinnedAhead_ && !sameFetch(entries_.front().request, request.url, request.timeoutMs)) {
        leave(entries_.front(), changes);
        entries_.erase(entries_.begin());
        pinned_ = false;
    }
    pinnedAhead_ = false;
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return sameFetch(entry.request, request.url, request.timeoutMs);
    });
    Entry entry = found != entries_.end() ? std::move(*found) : make(std::move(request));
    if (found != entries_.end())
        entries_.erase(found);
    entry.stale = false;
    pinnedId = entry.id;
    entries_.insert(entries_.begin(), std::move(entry));
    pinned_ = true;
    return schedule(std::move(changes));
}

FetchPlan::Changes FetchPlan::restart(std::uint64_t& pinnedId) {
    if (!pinned_)
        return Changes();
    Entry& entry = entries_.front();
    entry.id = nextId_++;
    entry.running = false;
    entry.ended = false;
    entry.refused = false;
    pinnedId = entry.id;
    return schedule(Changes());
}

// The visit has its page, so the entry goes without being listed as abandoned, and the host place
// it may have held can go to a waiting link.
FetchPlan::Changes FetchPlan::taken() {
    if (pinned_) {
        entries_.erase(entries_.begin());
        pinned_ = false;
    }
    return schedule(Changes());
}

FetchPlan::Changes FetchPlan::clear() {
    Changes changes;
    // A fetch pinned ahead of its visit leaves with the fetches ahead.
    if (pinnedAhead_) {
        pinned_ = false;
        pinnedAhead_ = false;
    }
    const std::size_t keep = pinned_ ? 1 : 0;
    for (std::size_t i = keep; i < entries_.size(); ++i)
        leave(entries_[i], changes);
    entries_.resize(keep);
    return changes;
}

FetchPlan::Changes FetchPlan::setPerHost(std::size_t perHost) {
    // At least 1, or schedule could never start the pinned fetch: even a host with no transfers
    // would count as full.
    perHost_ = std::max<std::size_t>(1, perHost);
    return schedule(Changes());
}

FetchPlan::Changes FetchPlan::holdPlaces(std::size_t places) {
    held_ = places;
    return schedule(Changes());
}

std::size_t FetchPlan::mostMadeAhead() const {
    // The pinned fetch always has a place in all of its own: a visit of a link that was not
    // fetched ahead never costs a page fetched ahead.
    constexpr std::size_t Places = MaxTransfersInFlight - 1;
    return Places - std::min(held_, Places);
}

std::size_t& FetchPlan::HostCounts::operator[](const std::string& host) {
    for (auto& [known, count] : counts_)
        if (*known == host)
            return count;
    return counts_.emplace_back(&host, 0).second;
}

std::size_t FetchPlan::placesTaken(HostCounts* talking) const {
    std::size_t madeAhead = 0;
    std::size_t keptAside = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (const Entry& entry = entries_[i]; entry.running) {
            if (entry.stale && entry.ended && keptAside < MostPagesKeptAside)
                ++keptAside;
            else if (!(pinned_ && i == 0))
                ++madeAhead;
            if (talking && !entry.ended)
                ++(*talking)[entry.host];
        }
    return madeAhead;
}

std::size_t FetchPlan::placesFree() const {
    const std::size_t made = placesTaken();
    const std::size_t most = mostMadeAhead();
    return made < most ? most - made : 0;
}

FetchPlan::Changes FetchPlan::schedule(Changes changes) {
    const std::size_t MostMadeAhead = mostMadeAhead();
    HostCounts talking;
    std::size_t madeAhead = placesTaken(&talking);
    waitsForAPlace_ = false;
    bool pinnedWaits = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (entry.running || entry.refused)
            continue;
        if (pinned_ && i == 0) {
            // The visit waits for this one: while its host is full, it takes the next place
            // there. Abandoning a transfer under way instead would ask for that page again,
            // and the host may count the abandoned request open a while longer.
            if (talking[entry.host] < perHost_) {
                entry.running = true;
                ++talking[entry.host];
                changes.starts.emplace_back(entry.id, entry.request);
            } else {
                pinnedWaits = true;
            }
            continue;
        }
        if (madeAhead >= MostMadeAhead)
            break;
        if (talking[entry.host] >= perHost_) {
            waitsForAPlace_ = true;
            continue;
        }
        entry.running = true;
        ++talking[entry.host];
        ++madeAhead;
        changes.starts.emplace_back(entry.id, entry.request);
    }
    if (madeAhead >= MostMadeAhead)
        waitsForAPlace_ = false;
    waitsForAPlace_ = waitsForAPlace_ || pinnedWaits;
    return changes;
}

} // namespace spindrel::fetch
