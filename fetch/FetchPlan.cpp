#include "fetch/FetchPlan.h"

#include <algorithm>
#include <map>

namespace spindrel::fetch {
namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameFetch(const FetchRequest& a, const FetchRequest& b) {
    return a.timeoutMs == b.timeoutMs && a.loopbackPort == b.loopbackPort && a.url == b.url;
}

} // namespace

std::string HostOfTarget(const std::string& target) {
    std::string lowered(target);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lowerAscii);
    const std::size_t schemeEnd = lowered.find("://");
    if (schemeEnd == std::string::npos)
        return lowered;
    const std::string scheme = lowered.substr(0, schemeEnd);
    const std::size_t start = schemeEnd + 3;
    const std::size_t end = lowered.find_first_of("/?#", start);
    std::string authority = lowered.substr(start, end == std::string::npos ? end : end - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    // A port follows the last ':' unless that ':' is inside a bracketed IPv6 address.
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    const bool hasPort =
        colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPort || colon + 1 == authority.size()) {
        if (hasPort)
            authority.pop_back();
        authority += scheme == "https" ? ":443" : ":80";
    }
    return scheme + "://" + authority;
}

std::optional<std::uint64_t> FetchPlan::runningAhead(const QString& url) const {
    for (std::size_t i = pinned_ ? 1 : 0; i < entries_.size(); ++i)
        if (entries_[i].running && entries_[i].request.url == url)
            return entries_[i].id;
    return std::nullopt;
}

FetchPlan::Entry FetchPlan::make(FetchRequest request) {
    Entry entry;
    entry.id = nextId_++;
    entry.host = HostOfTarget(request.target);
    entry.request = std::move(request);
    return entry;
}

void FetchPlan::leave(Entry& entry, Changes& changes) {
    if (entry.running)
        changes.abandons.push_back(entry.id);
    entry.running = false;
}

FetchPlan::Changes FetchPlan::replace(std::vector<FetchRequest> upcoming) {
    Changes changes;
    std::vector<Entry> old = std::move(entries_);
    entries_.clear();
    auto from = old.begin();
    if (pinned_)
        entries_.push_back(std::move(*from++));
    std::vector<bool> kept(old.size(), false);
    for (FetchRequest& request : upcoming) {
        bool found = false;
        for (auto it = from; it != old.end(); ++it) {
            const std::size_t index = std::size_t(it - old.begin());
            if (!kept[index] && sameFetch(it->request, request)) {
                kept[index] = true;
                entries_.push_back(std::move(*it));
                found = true;
                break;
            }
        }
        if (!found)
            entries_.push_back(make(std::move(request)));
    }
    for (auto it = from; it != old.end(); ++it)
        if (!kept[std::size_t(it - old.begin())])
            leave(*it, changes);
    return schedule(std::move(changes));
}

FetchPlan::Changes FetchPlan::pin(FetchRequest request, std::uint64_t& pinnedId) {
    Changes changes;
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return sameFetch(entry.request, request);
    });
    Entry entry = found != entries_.end() ? std::move(*found) : make(std::move(request));
    if (found != entries_.end())
        entries_.erase(found);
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
    pinnedId = entry.id;
    return schedule(Changes());
}

FetchPlan::Changes FetchPlan::taken() {
    if (pinned_) {
        entries_.erase(entries_.begin());
        pinned_ = false;
    }
    return schedule(Changes());
}

FetchPlan::Changes FetchPlan::clear() {
    Changes changes;
    const std::size_t keep = pinned_ ? 1 : 0;
    for (std::size_t i = keep; i < entries_.size(); ++i)
        leave(entries_[i], changes);
    entries_.resize(keep);
    return changes;
}

FetchPlan::Changes FetchPlan::setPerHost(std::size_t perHost) {
    perHost_ = std::max<std::size_t>(1, perHost);
    return schedule(Changes());
}

FetchPlan::Changes FetchPlan::schedule(Changes changes) {
    std::map<std::string, std::size_t> perHost;
    std::size_t total = 0;
    for (const Entry& entry : entries_)
        if (entry.running) {
            ++perHost[entry.host];
            ++total;
        }
    auto fits = [&](const Entry& entry) {
        return total < MaxTransfersInFlight && perHost[entry.host] < perHost_;
    };
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (entry.running)
            continue;
        if (pinned_ && i == 0) {
            // The visit waits for this one: the running fetch furthest back that stands in its
            // way leaves the plan.
            while (!fits(entry)) {
                const bool hostFull = perHost[entry.host] >= perHost_;
                auto last =
                    std::find_if(entries_.rbegin(), entries_.rend() - 1, [&](const Entry& e) {
                        return e.running && (!hostFull || e.host == entry.host);
                    });
                if (last == entries_.rend() - 1)
                    break;
                --perHost[last->host];
                --total;
                leave(*last, changes);
                entries_.erase(std::next(last).base());
            }
        }
        Entry& candidate = entries_[i];
        if (!fits(candidate))
            continue;
        candidate.running = true;
        ++perHost[candidate.host];
        ++total;
        changes.starts.emplace_back(candidate.id, candidate.request);
    }
    return changes;
}

} // namespace spindrel::fetch
