#include "search/WalkLearning.h"

#include "search/UrlChain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spindrel::search {

namespace {

// A place of the URL tree by a hash of its text, the same in every run: what is kept of a
// place is its counters, and a group's stored name is this hash.
std::uint64_t placeHash(const QString& place) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const QChar unit : place)
        h = (h ^ unit.unicode()) * 0x100000001b3ULL;
    return h;
}

WalkLearning::GroupId groupIdOf(std::uint64_t place) {
    // Positive and never the overflow group's 0.
    return WalkLearning::GroupId((place >> 1) | 1);
}

} // namespace

WalkLearning::Chain WalkLearning::chainOf(QStringView url) {
    Chain chain;
    for (const QString& place : UrlChain(url, ChainDepth))
        chain.nodes[chain.depth++] = placeHash(place);
    return chain;
}

void WalkLearning::learn(std::int64_t place, QStringView url, std::int64_t finder,
                         std::int32_t outcome) {
    const bool failed = outcome < 0;
    const std::int32_t relevance = std::max(outcome, 0);
    if (relevance > 0) {
        const std::size_t keep = (top_.size() + rest_.size() + 1 + 9) / 10;
        if (!top_.empty() && relevance > top_.top())
            top_.push(relevance);
        else
            rest_.push(relevance);
        while (top_.size() > keep) {
            rest_.push(top_.top());
            top_.pop();
        }
        while (top_.size() < keep) {
            top_.push(rest_.top());
            rest_.pop();
        }
    }
    const double threshold = this->threshold();
    const double bounded = std::min<double>(relevance, threshold);
    const double worth = relevance > 0 ? bounded * bounded / threshold : 0.0;

    const Chain chain = chainOf(url);
    visits_ += 1.0;
    // Each place knows the one above it, so that a page keeps only its deepest.
    Counter* deepest = nullptr;
    for (std::uint8_t i = 0; i < chain.depth; ++i) {
        Counter& counter = places_[chain.nodes[i]];
        ++counter.visits;
        if (i == 0 && failed)
            ++counter.failures;
        if (i > 0 && counter.above == nullptr)
            counter.above = deepest;
        deepest = &counter;
    }
    pages_[place] = Page{finder, deepest};
    credit(deepest, worth);
    // The pages that led here share in the worth, less at each step back.
    double share = worth;
    std::int64_t back = finder;
    for (int step = 0; step < PassBackSteps && back != 0 && share > 0.0; ++step) {
        const auto page = pages_.find(back);
        if (page == pages_.end())
            break;
        share *= PassBack;
        credit(page->second.place, share);
        back = page->second.finder;
    }
    liftsStale_ = true;
}

void WalkLearning::credit(Counter* place, double worth) {
    worth_ += worth;
    for (; place != nullptr; place = place->above)
        place->worth += worth;
}

std::int32_t WalkLearning::pageWeightOnceSeen(std::int32_t relevance) const {
    if (relevance <= 0)
        return pageWeight(relevance);
    if (top_.empty())
        return relevance;
    // As learning a relevance moves the threshold: the top tenth grows by one when the count
    // of relevances seen reaches a new tenth.
    const std::size_t keep = (top_.size() + rest_.size() + 1 + 9) / 10;
    const bool grows = keep > top_.size();
    std::int32_t threshold = top_.top();
    if (relevance > threshold)
        threshold = grows || top_.size() > 1 ? threshold : relevance;
    else if (grows)
        threshold = std::max(relevance, rest_.empty() ? relevance : rest_.top());
    return weightAt(relevance, threshold);
}

std::optional<WalkLearning::GroupId> WalkLearning::heldGroupOf(QStringView url) const {
    const Chain chain = chainOf(url);
    for (std::uint8_t depth = chain.depth; depth > 0; --depth) {
        const GroupId group = groupIdOf(chain.nodes[depth - 1]);
        if (index_.count(group) != 0)
            return group;
        if (groups_.size() < MostGroups)
            return std::nullopt; // groupOf would make the link's own group
    }
    if (index_.count(OverflowGroup) != 0)
        return OverflowGroup;
    return std::nullopt;
}

WalkLearning::GroupId WalkLearning::groupOf(QStringView url) {
    const Chain chain = chainOf(url);
    const GroupId full = chain.depth == 0 ? OverflowGroup : groupIdOf(chain.nodes[chain.depth - 1]);
    if (index_.count(full) != 0)
        return full;
    GroupId chosen = OverflowGroup;
    Chain kept;
    if (groups_.size() < MostGroups) {
        chosen = full;
        kept = chain;
    } else {
        // Full: the link joins the deepest group above it, or the one of the new hosts.
        for (std::uint8_t depth = chain.depth; depth-- > 1;) {
            const GroupId above = groupIdOf(chain.nodes[depth - 1]);
            if (index_.count(above) != 0)
                return above;
        }
        if (index_.count(OverflowGroup) != 0)
            return OverflowGroup;
    }
    index_.emplace(chosen, groups_.size());
    groups_.push_back(Group{chosen, kept, 0, false, Link{}, 0});
    liftChanged(groups_.back());
    return chosen;
}

void WalkLearning::reserveGroups(std::size_t groups) {
    const std::size_t wanted = std::min(MostGroups, groups_.size() + groups);
    groups_.reserve(wanted);
    index_.reserve(wanted);
}

void WalkLearning::restoreGroup(GroupId id, QStringView url) {
    if (index_.count(id) != 0)
        return;
    Chain chain = chainOf(url);
    // The group is the place of the link's chain that the hash names; the overflow group,
    // or a name that is none of them, has none.
    std::uint8_t depth = 0;
    for (std::uint8_t i = 0; i < chain.depth; ++i)
        if (groupIdOf(chain.nodes[i]) == id)
            depth = std::uint8_t(i + 1);
    chain.depth = depth;
    index_.emplace(id, groups_.size());
    groups_.push_back(Group{id, chain, 0, false, Link{}, 0});
    liftChanged(groups_.back());
}

void WalkLearning::liftChanged(Group& g) {
    // Only this group's lift moves: it alone is worked out again at the next look, unless
    // every lift is to be.
    if (liftsStale_ || g.liftChanged)
        return;
    g.liftChanged = true;
    changedLifts_.push_back(g.id);
}

WalkLearning::Group& WalkLearning::group(GroupId id) {
    const auto found = index_.find(id);
    if (found == index_.end()) {
        index_.emplace(id, groups_.size());
        groups_.push_back(Group{id, Chain{}, 0, false, Link{}, 0});
        liftChanged(groups_.back());
        return groups_.back();
    }
    return groups_[found->second];
}

const WalkLearning::Group* WalkLearning::findGroup(GroupId id) const {
    const auto found = index_.find(id);
    return found == index_.end() ? nullptr : &groups_[found->second];
}

void WalkLearning::offer(GroupId id, std::int32_t promise, std::int64_t place) {
    Group& g = group(id);
    if (!g.hasBest || promise > g.best.promise ||
        (promise == g.best.promise && place < g.best.place)) {
        g.hasBest = true;
        g.best = Link{promise, place};
    }
}

void WalkLearning::countLinks(GroupId id, std::int64_t by) {
    if (by <= 0 && index_.count(id) == 0)
        return;
    Group& g = group(id);
    g.links = std::max<std::int64_t>(0, g.links + by);
    liftChanged(g);
    releaseIfEmpty(id);
}

void WalkLearning::setBest(GroupId id, std::optional<Link> best) {
    if (!best && index_.count(id) == 0)
        return;
    Group& g = group(id);
    g.hasBest = best.has_value();
    g.best = best.value_or(Link{});
    releaseIfEmpty(id);
}

void WalkLearning::releaseIfEmpty(GroupId id) {
    // A group whose links are all visited leaves its place to a new one, as a run that
    // starts anew rebuilds only the groups the unvisited links name; what was learnt of its
    // places stays in their counters, and a link found there later makes it again.
    const auto found = index_.find(id);
    if (found == index_.end())
        return;
    const std::size_t at = found->second;
    if (groups_[at].links > 0 || groups_[at].hasBest)
        return;
    index_.erase(found);
    if (at + 1 != groups_.size()) {
        groups_[at] = std::move(groups_.back());
        index_[groups_[at].id] = at;
    }
    groups_.pop_back();
}

const WalkLearning::Counter* WalkLearning::counterAt(const Group& g, std::uint8_t node) const {
    if (g.counters[node] == nullptr) {
        const auto counter = places_.find(g.chain.nodes[node]);
        if (counter != places_.end())
            g.counters[node] = &counter->second;
    }
    return g.counters[node];
}

double WalkLearning::prior(GroupId id) const {
    return priorOf(findGroup(id));
}

double WalkLearning::bonus(GroupId id) const {
    return bonusOf(findGroup(id));
}

double WalkLearning::priorOf(const Group* g) const {
    double estimate = visits_ > 0.0 ? worth_ / visits_ : 0.0;
    if (g == nullptr)
        return estimate;
    // Down the chain while its places were visited: each place's worth a visit, drawn towards
    // its parent's estimate the fewer its visits.
    for (std::uint8_t i = 0; i < g->chain.depth; ++i) {
        const Counter* counter = counterAt(*g, i);
        if (counter == nullptr || counter->visits == 0)
            break;
        estimate =
            (counter->worth + ParentWeight * estimate) / (double(counter->visits) + ParentWeight);
    }
    return estimate;
}

double WalkLearning::bonusOf(const Group* g) const {
    const auto visitsAt = [&](std::uint8_t node) {
        const Counter* counter = counterAt(*g, node);
        return counter == nullptr ? 0.0 : double(counter->visits);
    };
    const bool placed = g != nullptr && g->chain.depth > 0;
    const double t = threshold();
    const double hostVisits = placed ? visitsAt(0) : 0.0;
    double bonus = HostBonus * t / std::sqrt(1.0 + hostVisits);
    // A group's first visits tell the most where it holds many links still to visit.
    if (placed && g->links > 0)
        bonus += GroupBonus * t * std::min(1.0, double(g->links) / FullGroup) /
                 std::sqrt(1.0 + visitsAt(std::uint8_t(g->chain.depth - 1)));
    // A visit tells nothing of a host that gives no pages: each failed visit shares the bonus
    // out further, so that a dead host of a hub is left after a visit or two.
    if (const Counter* host = placed ? counterAt(*g, 0) : nullptr; host && host->failures > 0)
        bonus *= (1.0 + hostVisits - double(host->failures)) / (1.0 + hostVisits);
    return bonus;
}

std::int32_t WalkLearning::liftOf(const Group& g) const {
    constexpr double most = std::numeric_limits<std::int32_t>::max() / 4;
    const double lift = 100.0 * LiftWeight * (priorOf(&g) + bonusOf(&g));
    return std::int32_t(std::clamp(std::round(lift), -most, most));
}

void WalkLearning::refreshLifts() {
    if (liftsStale_) {
        for (Group& g : groups_) {
            g.lift = liftOf(g);
            g.liftChanged = false;
        }
    } else {
        for (const GroupId id : changedLifts_) {
            const auto found = index_.find(id);
            if (found == index_.end())
                continue; // released since
            Group& g = groups_[found->second];
            g.lift = liftOf(g);
            g.liftChanged = false;
        }
    }
    changedLifts_.clear();
    liftsStale_ = false;
}

std::int32_t WalkLearning::lift(GroupId id) {
    refreshLifts();
    const Group* g = findGroup(id);
    return g == nullptr ? 0 : g->lift;
}

std::vector<WalkLearning::Lead> WalkLearning::leading(std::size_t count) {
    refreshLifts();
    std::vector<Lead> leads;
    if (count == 0)
        return leads;
    for (const Group& g : groups_)
        if (g.hasBest)
            leads.push_back(Lead{g.id, std::int64_t(g.lift) + g.best.promise, g.best.place});
    const auto before = [](const Lead& a, const Lead& b) {
        return a.key != b.key ? a.key > b.key : a.place < b.place;
    };
    if (leads.size() > count) {
        std::partial_sort(leads.begin(), leads.begin() + std::ptrdiff_t(count), leads.end(),
                          before);
        leads.resize(count);
    } else {
        std::sort(leads.begin(), leads.end(), before);
    }
    return leads;
}

} // namespace spindrel::search
