#include "crawl/LinkReadAhead.h"

#include "crawl/LongRead.h"
#include "fetch/Fetcher.h"
#include "text/TagStripping.h"
#include "toolkit/EventPump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

namespace spindrel::crawl {

namespace {

unsigned workerCount(unsigned asked) {
    if (asked > 0)
        return asked;
    // hardware_concurrency may return 0 when the number is unknown, which gives one worker. 2
    // processors give 1, 4 give 3, and 16 give 15, cut to MaxDefaultWorkers, 4.
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors > 1 ? processors - 1 : 1u, 1u, MaxDefaultWorkers);
}

// Whether two texts are one: the visit's text is the very one fetched ahead, shared.
bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// How often a visit waiting for its page's parse looks for pages fetched ahead to read, and runs
// the event pump (which does nothing when it comes too soon).
constexpr std::chrono::milliseconds LookWhileWaitingEvery{1};

class NoPump : public ui::EventPump {
public:
    void pumpEvents() override {}
};

// How many lists let go wait for a worker before one is woken for them alone.
constexpr std::size_t MostListsLetGo = 16;

// What a read ahead holds while it waits for its visit.
std::size_t BytesOf(const PageReadAhead& read) {
    const text::LinkList& links = read.links;
    std::size_t total =
        std::size_t(links.joined.size()) * sizeof(QChar) + links.ends.size() * sizeof(qsizetype);
    for (const QString& anchor : links.anchors)
        total += sizeof(QString) + std::size_t(anchor.size()) * sizeof(QChar);
    if (read.counts)
        total += read.counts->size() * sizeof(std::int32_t);
    total += read.anchorWords.size() * sizeof(double);
    return total;
}

std::atomic<bool> readAhead{true};
std::atomic<std::size_t> readsTaken{0};

} // namespace

bool LinkReadAheadOn() {
    return readAhead.load();
}

void SetLinkReadAheadForTesting(bool on) {
    readAhead.store(on);
}

std::size_t LinkReadsTakenForTesting() {
    return readsTaken.load();
}

LinkReadAhead::LinkReadAhead(fetch::Fetcher& fetcher, std::vector<QString> keywords,
                             unsigned workers,
                             std::optional<std::vector<search::Keyword>> linkKeywords)
    : fetcher_(fetcher), keywords_(std::move(keywords)), linkKeywords_(std::move(linkKeywords)) {
    const unsigned count = workerCount(workers);
    workers_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        // The workers made so far end before the failure goes on.
        stopWorkers();
        throw;
    }
}

LinkReadAhead::~LinkReadAhead() {
    stopWorkers();
}

void LinkReadAhead::stopWorkers() {
    {
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the change. A parse under way is not broken off: join waits for it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void LinkReadAhead::erase(Entries::iterator entry) {
    // startable and work look up the front of the queue with at(), so a url must leave the queue
    // together with its entry.
    if (entry->second.state == State::Queued)
        std::erase(queue_, entry->first);
    held_ -= entry->second.bytes;
    entries_.erase(entry);
}

void LinkReadAhead::dropUnwantedReads(std::size_t bytes) {
    // The oldest first, until bytes more fit.
    std::vector<Entries::iterator> unwanted;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (!it->second.wanted && !it->second.taken && it->second.state == State::Done)
            unwanted.push_back(it);
    std::sort(unwanted.begin(), unwanted.end(),
              [](const auto& a, const auto& b) { return a->second.serial < b->second.serial; });
    for (const Entries::iterator entry : unwanted) {
        if (held_ + bytes <= MaxBytesReadAhead)
            break;
        erase(entry);
    }
}

bool LinkReadAhead::startable() const {
    if (queue_.empty())
        return false;
    const qsizetype size = entries_.at(queue_.front()).text.size();
    // With nothing in the parser a page of any size may start, or one above the limit would wait
    // for ever. Only the front is judged, so a large page there holds back smaller ones behind it.
    return inParse_ == 0 || inParse_ + size <= MaxCharactersInParse;
}

void LinkReadAhead::follow(const std::vector<QString>& upcoming) {
    bool failed = false;
    {
        std::lock_guard lock(mutex_);
        // Each link is looked up once: those with an entry are wanted again, the others
        // (but the one about to be visited) wait for their pages.
        for (auto& [url, entry] : entries_)
            entry.wanted = false;
        wanted_.clear();
        try {
            for (std::size_t i = 0; i < upcoming.size(); ++i) {
                if (const auto found = entries_.find(upcoming[i]); found != entries_.end())
                    found->second.wanted = true;
                else if (i > 0)
                    wanted_.insert(upcoming[i]);
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // A read begun for a link that left the list is kept, unwanted: walking best-first
        // the list changes at every visit and the link is likely to come back, its page kept
        // by the fetcher, and reading it again would cost its parse twice. Unwanted reads
        // give way to wanted ones when the bytes run short (work).
        for (auto it = entries_.begin(); it != entries_.end();) {
            const auto next = std::next(it);
            if (!it->second.wanted && it->second.state != State::Reading &&
                it->second.state != State::Done)
                erase(it);
            it = next;
        }
    }
    if (failed) {
        clear();
        return;
    }
    lookDue_ = true;
    look();
}

void LinkReadAhead::look() {
    if (wanted_.empty())
        return;
    const std::uint64_t ended = fetcher_.TransfersEnded();
    if (!lookDue_ && ended == endedWhenLooked_)
        return;
    std::size_t added = 0;
    try {
        const auto wanted = [&](const QString& url) { return wanted_.contains(url); };
        for (auto& [url, text] : fetcher_.TextsFetchedAhead(wanted)) {
            std::lock_guard lock(mutex_);
            if (entries_.contains(url)) {
                wanted_.erase(url);
                continue;
            }
            Entry entry;
            entry.wanted = true;
            entry.text = std::move(text);
            entry.serial = nextSerial_++;
            entries_.emplace(url, std::move(entry));
            try {
                queue_.push_back(url);
            } catch (...) {
                entries_.erase(url);
                throw;
            }
            // Its page is read: the link waits for it no more.
            wanted_.erase(url);
            ++added;
        }
        lookDue_ = false;
        endedWhenLooked_ = ended;
    } catch (const std::bad_alloc&) {
        // Reading ahead only saves time; the visits read what they need themselves.
    }
    // One worker is woken, which wakes the next while pages are left (work): the crawl's thread
    // signals once, and the idle workers are not all woken for one page.
    if (added > 0)
        queued_.notify_one();
}

std::optional<PageReadAhead> LinkReadAhead::take(const QString& url, const QString& pageText,
                                                 ui::EventPump& pump) {
    wanted_.erase(url);
    std::unique_lock lock(mutex_);
    auto found = entries_.find(url);
    if (found == entries_.end())
        return std::nullopt;
    if (found->second.state == State::Reading) {
        const std::uint64_t serial = found->second.serial;
        const auto over = [&] {
            found = entries_.find(url);
            return found == entries_.end() || found->second.serial != serial ||
                   found->second.state != State::Reading;
        };
        // A cancel noticed in a pump clears the reads; this one is the visit's own, and stays.
        found->second.taken = true;
        // The pages that arrive meanwhile are read too, so that no worker idles while it waits.
        while (!ended_.wait_for(lock, LookWhileWaitingEvery, over)) {
            lock.unlock();
            pump.pumpEvents();
            look();
            lock.lock();
        }
        if (found == entries_.end())
            return std::nullopt;
    }
    std::optional<PageReadAhead> read;
    if (found->second.state == State::Done && sameText(found->second.text, pageText)) {
        read = std::move(found->second.read);
        ++readsTaken;
    }
    erase(found);
    return read;
}

bool LinkReadAhead::holds(const QString& url) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(url);
    return found != entries_.end() &&
           (found->second.state == State::Reading || found->second.state == State::Done);
}

std::uint64_t LinkReadAhead::readsDone() const {
    std::lock_guard lock(mutex_);
    return readsDone_;
}

bool LinkReadAhead::lookAt(const QString& url,
                           const std::function<void(const PageReadAhead&)>& look) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(url);
    if (found == entries_.end() || found->second.state != State::Done || !found->second.read)
        return false;
    look(*found->second.read);
    return true;
}

void LinkReadAhead::forget(const QString& url) {
    wanted_.erase(url);
    std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(url); found != entries_.end())
        erase(found);
}

void LinkReadAhead::clear() {
    wanted_.clear();
    std::lock_guard lock(mutex_);
    queue_.clear();
    std::erase_if(entries_, [](const auto& entry) { return !entry.second.taken; });
    held_ = 0;
}

void LinkReadAhead::letGo(text::LinkList&& links) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        try {
            spent_.push_back(std::move(links));
        } catch (const std::bad_alloc&) {
            // Freed here, then.
            return;
        }
        // A worker woken for a page frees the lists first: one is woken for them alone only
        // once a few wait, since waking one at every visit cost the crawl's thread more than
        // the freeing itself.
        wake = spent_.size() >= MostListsLetGo;
    }
    if (wake)
        queued_.notify_one();
}

void LinkReadAhead::work() {
    // The promise's scratch and its anchors met are this worker's own.
    std::optional<LinkPromise> promise;
    if (linkKeywords_) {
        try {
            promise.emplace(*linkKeywords_);
        } catch (...) {
            // The visits read the links' words themselves.
        }
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || startable() || !spent_.empty(); });
        if (stopping_)
            return;
        if (!spent_.empty()) {
            std::vector<text::LinkList> spent = std::move(spent_);
            spent_.clear();
            lock.unlock();
            spent.clear();
            lock.lock();
            continue;
        }
        const QString url = queue_.front();
        queue_.pop_front();
        // A worker woken for a page that another took passes its wake on while pages are left.
        if (startable())
            queued_.notify_one();
        Entry& entry = entries_.at(url);
        entry.state = State::Reading;
        const std::uint64_t serial = entry.serial;
        const QString text = entry.text;
        inParse_ += text.size();
        lock.unlock();

        std::optional<PageReadAhead> done;
        std::size_t bytes = 0;
        try {
            done = read(url, text, promise ? &*promise : nullptr);
            bytes = BytesOf(*done);
        } catch (...) {
            // The visit reads the page itself, and meets the failure there.
            done.reset();
        }

        lock.lock();
        inParse_ -= text.size();
        if (auto found = entries_.find(url);
            found != entries_.end() && found->second.serial == serial) {
            if (done && held_ + bytes > MaxBytesReadAhead && found->second.wanted)
                dropUnwantedReads(bytes);
            if (done && held_ + bytes <= MaxBytesReadAhead) {
                found->second.state = State::Done;
                found->second.read = std::move(done);
                found->second.bytes = bytes;
                held_ += bytes;
                ++readsDone_;
            } else {
                found->second.state = State::Dropped;
                found->second.text = QString();
            }
        }
        ended_.notify_all();
        // This worker takes the next page itself; the reads held back by the size of those in
        // the parser wake the others as they are taken.
    }
}

PageReadAhead LinkReadAhead::read(const QString& url, const QString& text,
                                  const LinkPromise* promise) const {
    if (text.size() >= LongPageCharacters)
        LongReadBegins();
    PageReadAhead read;
    if (!keywords_.empty()) {
        try {
            read.counts = text::CountKeywords(text, keywords_);
        } catch (...) {
            read.counts.reset();
        }
    }
    // No window is served from here: the list is the same without pumps.
    NoPump noPump;
    read.links =
        text::ListParsedHtmlLinks(text::ParseHtmlLinks(text), text, text::MakeBaseURL(url), noPump);
    if (promise != nullptr)
        read.anchorWords = promise->anchorWords(read.links);
    return read;
}

std::size_t LinkReadAhead::heldBytesForTesting() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t LinkReadAhead::readyForTesting() const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) {
        return entry.second.state == State::Done;
    }));
}

} // namespace spindrel::crawl
