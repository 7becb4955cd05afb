#pragma once

#include "failure/FetchFailures.h"
#include "fetch/FetchRequest.h"
#include "fetch/Politeness.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace spindrel::ui {
class EventPump;
}

namespace spindrel::fetch {

// The crawl's transfer control: synchronous HTTP(S) GETs, as the page visit asks for
// them, and fetches ahead of the visits: a crawl names the links it will visit next, and the
// first that fit are fetched in the background over shared connections (at most
// MaxTransfersPerHost talking to one host, the one a redirect led to counted, and at most
// MaxTransfersInFlight - 1 fetched ahead of the visit, pages waiting for their visits
// included, FetchPlan.h), the next ones as transfers end,
// holding at most MaxBytesHeldAhead of pages ahead of their visits in all (a page that does not
// fit is fetched at its visit), and fetch of one of them takes the page already fetched or
// waits for its transfer. Every transfer follows the same rules, with its
// time limit counted from its own start.
class Fetcher {
public:
    Fetcher();
    ~Fetcher();
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // Seconds the whole transfer may take, connecting included; 0 or less means no limit.
    int RequestTimeout = 60;

    // Fetches url and returns its body as text. Fails with RequestTimedOutCode on a time-out,
    // and with another code on any other failure (a scheme other than http or https, too many
    // redirects, a status outside 200-299, a content type that is not text, a body over 16 MiB).
    // A fetch made ahead for url with the same time limit stands for this one, unless it failed
    // before this call began with a broken or refused connection, or ran out of time while the
    // program was held up (stopped): then url is fetched again, with a time limit from now. So
    // is a transfer this call made that ran out of time while the program was held up.
    // While it waits, pump runs every few tens of milliseconds.
    QString fetch(const QString& url, ui::EventPump& pump);

    // What fetch gives, with what else is known of the transfer, and its failure returned
    // instead of raised (a fetch refused before any transfer has no details but its failure).
    struct Page {
        FetchResult result;
        FetchDetails details;
    };
    Page fetchPage(const QString& url, ui::EventPump& pump);

    // The links the crawl will visit next, in the order it will visit them, beginning with the
    // one about to be visited; each is fetched with a time limit of requestTimeoutSeconds, the
    // first ones that fit the limits now and the next ones as places free. The list may be
    // longer than the fetches that fit: links further on, or for other hosts, then take the
    // places of pages that have arrived, and of fetches ahead that reached no server (the name
    // not found, the connection refused: those are fetched again at their visits anyway).
    // Replaces the list given before: fetches of links no longer in it are dropped, but those
    // already made carry on until their visits or AbandonAhead (their pages set aside, up to
    // MostPagesSetAside of them beyond the places ahead, within the bytes held ahead). Links
    // that cannot be fetched at all are left to fetch. Never fails.
    void FetchAhead(const std::vector<QString>& upcoming, int requestTimeoutSeconds);
    // The link the crawl will visit next, before that visit begins (its fetch then finds the
    // transfer under way): fetched at once in the visit's own place in all, with a time limit
    // of requestTimeoutSeconds. It leaves with AbandonAhead until its visit's fetch, and a
    // fetch of another URL lets it go. Does nothing while a fetch waits. Never fails.
    void FetchNext(const QString& url, int requestTimeoutSeconds);
    // The pages fetched ahead whose transfers have ended with a text, in the order of the list,
    // as URL and text, until their visits take them or their fetches are abandoned. The texts
    // are shared, not copied: whoever keeps one after its fetch is abandoned holds its memory
    // outside the bytes held ahead.
    std::vector<std::pair<QString, QString>> TextsFetchedAhead() const;
    // The same for the URLs that wanted accepts: the others' texts are not looked at.
    std::vector<std::pair<QString, QString>>
    TextsFetchedAhead(const std::function<bool(const QString& url)>& wanted) const;
    // How many transfers have ended so far. A fetch made ahead gains its text only as its
    // transfer ends, so while this stands still TextsFetchedAhead holds no page it did not
    // hold before.
    std::uint64_t TransfersEnded() const;
    // The places of the transfers ahead that have ended since go to the next links of the list;
    // the crawl's event pumps call it, so that a visit that takes long leaves no connection
    // idle. (Fetches and FetchAhead do it themselves.) Never fails.
    void KeepFetchingAhead();
    // Abandons every fetch made ahead at once, and starts no more until the next FetchAhead;
    // the fetch that fetch waits for goes on.
    void AbandonAhead();

    // Transfers made outside the fetcher ahead of the visit (the robots.txt of hosts further
    // on) hold this many places in all: fetching ahead leaves them free, so that both together
    // stay within MaxTransfersInFlight - 1. Never fails.
    void HoldPlacesAhead(std::size_t places);
    // Places in all still free for a transfer ahead of the visit.
    std::size_t PlacesFreeAhead() const;
    // The time limit of a transfer given requestTimeoutSeconds, in milliseconds (a test's
    // shorter one when set); 0 means none.
    long TimeoutMs(int requestTimeoutSeconds) const;

    // How gently the run that begins treats each host: the least time between the starts of
    // two requests to one host, the transfers at once to one host, the User-Agent, and whether
    // a Retry-After slows its host. Forgets how earlier runs were slowed. Fetching ahead keeps
    // within these limits.
    void SetPoliteness(const Politeness& politeness);
    // The host of url waits at least gap between the starts of its requests for the rest of
    // the run (a robots.txt's Crawl-delay).
    void SlowHost(const QString& url, std::chrono::milliseconds gap);
    // A request to the host of url was made outside the fetcher just now (its robots.txt); the
    // next one waits its gap from now.
    void NoteRequestStarted(const QString& url);
    // The User-Agent every request of the run names.
    std::string UserAgent() const;

    // Tests shorten the time-out with this; the program never sets it.
    void setTimeoutOverrideForTesting(std::chrono::milliseconds timeout);
    // The most bytes the pages fetched ahead of their visits held at once so far.
    std::size_t peakHeldAheadForTesting() const;
    // Tests switch fetching ahead off with this (FetchAhead then does nothing) to compare.
    void setFetchAheadForTesting(bool on);

    // Tests that answer with arbitrary bytes (redirects to any host included) send every
    // connection to this port on 127.0.0.1 with this, whatever host and port a URL names, so
    // that nothing reaches past the machine; the program never sets it.
    void routeToLoopbackForTesting(int port);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace spindrel::fetch
