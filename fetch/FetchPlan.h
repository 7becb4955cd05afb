#pragma once

#include "fetch/FetchLimits.h"
#include "fetch/FetchRequest.h"
#include "fetch/Politeness.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace spindrel::fetch {

// A transfer that ended, as the fetch thread tells it.
struct EndedFetch {
    std::uint64_t id = 0;
    bool noRequestMade = false; // no request reached any server (see FetchOutcome)
};

// The fetches the crawl wants, in the order it will take their pages, and which of them are
// made: the first ones that fit within the limits. At most MaxTransfersInFlight - 1 are made
// ahead at once, those whose pages wait for their visits included (but for the pages set aside,
// below), so no more requests than that are ever made for links of the list that are then not
// visited, nor twice that in all; of those, at most the per-host limit
// still talk to one host, so a page that has arrived gives its host's place to the next fetch
// there. A fetch that is made holds its place until its page is taken or the plan is cleared,
// but one that reached no server gives it up, and a page that arrived for a link that left the
// list is set aside (up to MostPagesSetAside of them) and gives its place to the list. One
// fetch can be pinned: the one a visit waits for, which has a place of its own in all and takes
// the next place at its host. No transfer under way is abandoned but by clear, so a host never
// counts more than its limit open.
class FetchPlan {
public:
    // What the fetch thread must do so that the plan runs as decided.
    struct Changes {
        std::vector<std::pair<std::uint64_t, FetchRequest>> starts;
        std::vector<std::uint64_t> abandons;
    };

    // Makes the request for a URL that the plan does not hold yet; may refuse it by raising
    // Failure, and the URL is then left out.
    using RequestMaker = std::function<FetchRequest(const QString& url)>;
    // The plan becomes upcoming, in that order, behind the pinned fetch, each with the time
    // limit timeoutMs. A fetch already in the plan for the same URL and time limit carries on;
    // fetches not wanted any more leave, but those already made stay behind the list (their
    // links are still unvisited: a later list or visit takes them).
    Changes replace(const std::vector<QString>& upcoming, long timeoutMs, const RequestMaker& make);
    // The transfers of these fetches have ended: their hosts' places go to the next fetches.
    // A fetch ahead that made no request gives up its place in all too; its outcome waits in
    // the fetch thread under its id until its visit pins it, or its link leaves the list (it is
    // then abandoned). Ids no longer in the plan are passed over.
    Changes ended(const std::vector<EndedFetch>& ended);
    // Pins the fetch of request, taken from the plan when it is there, else added in front:
    // sets pinnedId.
    Changes pin(FetchRequest request, std::uint64_t& pinnedId);
    // The fetch of request is pinned as pin pins it, ahead of its visit, which is the next one
    // to come: it has the visit's own place at once. Until that visit pins it, it leaves with
    // clear as the fetches ahead do, and a visit that pins another fetch lets it go. Nothing
    // changes while a visit's fetch is pinned.
    Changes pinAhead(FetchRequest request);
    // The pinned fetch's transfer ended without a page its visit can use: the fetch starts
    // again in its place, under a new pinnedId, keeping its share of the limits.
    Changes restart(std::uint64_t& pinnedId);
    // The pinned fetch's page was taken: it leaves the plan, and its place goes to the next.
    Changes taken();
    // Every fetch but the pinned one leaves the plan.
    Changes clear();
    // At most perHost fetches to one host run at once (MaxTransfersPerHost unless told).
    Changes setPerHost(std::size_t perHost);
    // Places in all that transfers made outside the plan hold ahead of the visit (the
    // robots.txt of hosts further on): fetches ahead leave them free.
    Changes holdPlaces(std::size_t places);
    // Places in all still free for a transfer ahead of the visit.
    std::size_t placesFree() const;
    // Whether a fetch ahead waits for a place at its host that the end of a transfer there
    // would free (every place in all taken, an end frees none).
    bool waitsForAPlace() const { return waitsForAPlace_; }
    // The fetches made ahead (not the pinned one), in walk order: their URLs and ids.
    std::vector<std::pair<QString, std::uint64_t>> madeAhead() const;

private:
    struct Entry {
        std::uint64_t id = 0;
        FetchRequest request;
        std::string host;
        bool running = false; // made, and holding its place
        bool ended = false;   // made, and its transfer no longer talks to its host
        bool refused = false; // made ahead without reaching a server: its outcome waits
        bool stale = false;   // made ahead for a link that left the list, and kept
    };

    // How many transfers talk to each host: a few hosts at most, looked up in turn. Holds the
    // hosts of the plan's entries by address, so it lives only while they stay where they are.
    class HostCounts {
    public:
        std::size_t& operator[](const std::string& host);

    private:
        std::vector<std::pair<const std::string*, std::size_t>> counts_;
    };

    Entry make(FetchRequest request);
    static void leave(Entry& entry, Changes& changes);
    Changes schedule(Changes changes);
    // The most fetches made ahead at once, held places left out.
    std::size_t mostMadeAhead() const;
    // The running fetches that take a place ahead: neither the pinned one nor the pages set
    // aside (up to their bound). Counts, when asked, the transfers still talking to each host.
    std::size_t placesTaken(HostCounts* talking = nullptr) const;

    // The pinned fetch, when there is one, comes first.
    std::vector<Entry> entries_;
    bool pinned_ = false;
    bool pinnedAhead_ = false; // the pinned fetch is pinAhead's, no visit's yet
    bool waitsForAPlace_ = false;
    std::size_t perHost_ = MaxTransfersPerHost;
    std::size_t held_ = 0; // places held by transfers outside the plan
    std::uint64_t nextId_ = 1;
};

} // namespace spindrel::fetch
