#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

namespace spindrel::search {

// What a best-first walk learns from its own visits about where the relevant pages of a site
// lie. Relevant pages cluster in the tree of URLs (UrlChain): a visit credits the places
// above the page with the worth of its relevance, and a share of it to the pages that led
// there (each link's finder, the visited page on which it was first found). A link's promise
// is its static part (what its URL and the pages linking to it say, LinkPromise) plus a lift
// that depends only on its group, the deepest of its places: the worth learnt there, drawn
// towards what its parents hold where few pages were visited, a bonus for hosts little visited,
// and one for groups little visited that hold many unvisited links (where a visit teaches the
// most). All figures in relevance units; lifts in hundredths, as promises are.
class WalkLearning {
public:
    WalkLearning() = default;
    // What is kept points into its own maps.
    WalkLearning(const WalkLearning&) = delete;
    WalkLearning& operator=(const WalkLearning&) = delete;

    // How many places of a link's chain count; the last of them is its group.
    static constexpr std::size_t ChainDepth = 3;
    // The share of a visit's worth passed to the page that led to it, and on up.
    static constexpr double PassBack = 0.5;
    static constexpr int PassBackSteps = 6;
    // How many visits' worth a place's parent stands for in its estimate.
    static constexpr double ParentWeight = 2.0;
    // The bonus of a host never visited, in units of the threshold; it is shared by the part of
    // the host's visits, one more counted as fetched, that fetched a page.
    static constexpr double HostBonus = 1.0;
    // The bonus of a group never visited that holds at least FullGroup unvisited links, in
    // units of the threshold; a group of fewer links has its share of it.
    static constexpr double GroupBonus = 0.25;
    static constexpr double FullGroup = 16.0;
    // How much the learnt part weighs beside the static part.
    static constexpr double LiftWeight = 1.0;
    // Groups kept at most, those with unvisited links; beyond, a link joins the deepest group
    // above it.
    static constexpr std::size_t MostGroups = std::size_t(1) << 16;

    // A group as stored beside each promise: a hash of its place, or OverflowGroup for the
    // links of new hosts once every group is taken.
    using GroupId = std::int64_t;
    static constexpr GroupId OverflowGroup = 0;

    // The relevance a page must reach to count as relevant among those seen so far: of the
    // m relevances above 0, sorted high to low, the ceil(m/10)-th; 1 before any.
    std::int32_t threshold() const { return top_.empty() ? 1 : top_.top(); }
    // What a visited page's relevance says of its links: all of it when the page counts as
    // relevant, and below the threshold the less the further below (r * r / threshold,
    // rounded down), so that a page just short of it still says nearly as much; nothing
    // before any page above 0.
    std::int32_t pageWeight(std::int32_t relevance) const {
        return top_.empty() ? 0 : weightAt(relevance, threshold());
    }
    // What pageWeight will say of a page of this relevance once its visit is learnt from, as
    // far as the threshold's move is known without reading the top tenth through (where the
    // page joins it and pushes its least out, the threshold is taken as it stands).
    std::int32_t pageWeightOnceSeen(std::int32_t relevance) const;

    // The relevance of a visit that fetched no page (the host refused, timed out, answered
    // with an error...), as the walk's rows keep it: it counts as 0, and a host whose visits
    // fail loses its bonus the faster.
    static constexpr std::int32_t FailedVisit = -1;

    // The visit of the link at place (its row), url, found first on the visited page at
    // finder (0 for none), came to relevance (0 for a page without the keywords, FailedVisit
    // for none fetched).
    void learn(std::int64_t place, QStringView url, std::int64_t finder, std::int32_t relevance);

    // The group of a link of url, made when new.
    GroupId groupOf(QStringView url);
    // The group groupOf would give url, when that group is held already; changes nothing.
    std::optional<GroupId> heldGroupOf(QStringView url) const;
    // Makes the group of a stored link again, as groupOf made it (a file read anew).
    void restoreGroup(GroupId group, QStringView url);
    bool hasGroup(GroupId group) const { return index_.count(group) != 0; }
    // Room for groups more groups (within the bound), when they are known to come.
    void reserveGroups(std::size_t groups);
    std::size_t groupCount() const { return groups_.size(); }

    // An unvisited link of the group, of static promise at place: the group's best when it
    // beats it (higher promise, or equal and found first).
    void offer(GroupId group, std::int32_t promise, std::int64_t place);
    // The group gains (by > 0) or loses unvisited links: a link stored, a link visited, or
    // the rows a file holds, counted when it is read anew.
    void countLinks(GroupId group, std::int64_t by);
    // The group's best unvisited link, as read anew (none when it has no unvisited link).
    struct Link {
        std::int32_t promise = 0;
        std::int64_t place = 0;
    };
    void setBest(GroupId group, std::optional<Link> best);

    // The learnt part of a group's promise, in hundredths.
    std::int32_t lift(GroupId group);
    // Its two parts, in relevance units.
    double prior(GroupId group) const;
    double bonus(GroupId group) const;

    // The groups whose best unvisited links lead, most promising first (lift plus static
    // promise; equal ones, the link found first): at most count of them.
    struct Lead {
        GroupId group = 0;
        std::int64_t key = 0; // lift + static promise
        std::int64_t place = 0;
    };
    std::vector<Lead> leading(std::size_t count);

    // What is kept in memory, for the bounds: counters, groups and visited pages.
    std::size_t placesKept() const { return places_.size(); }
    std::size_t pagesKept() const { return pages_.size(); }

private:
    struct Chain {
        std::uint64_t nodes[ChainDepth] = {};
        std::uint8_t depth = 0;
    };
    struct Counter {
        std::uint32_t visits = 0;
        std::uint32_t failures = 0; // visits that fetched no page
        double worth = 0.0;
        Counter* above = nullptr; // the place above, once a visit has shown it
    };
    struct Group {
        GroupId id = 0;
        Chain chain;
        std::int32_t lift = 0;
        bool hasBest = false;
        Link best;
        std::int64_t links = 0; // unvisited links
        // The counters of the chain's places once they exist (they are never dropped, and
        // stay where they are in the map), so that a lift is worked out without a look-up.
        mutable const Counter* counters[ChainDepth] = {};
        bool liftChanged = false; // listed in changedLifts_
    };
    // A visited page: its finder and its deepest place (none for a URL without places),
    // whose counter leads up to the others.
    struct Page {
        std::int64_t finder = 0;
        Counter* place = nullptr;
    };

    static Chain chainOf(QStringView url);
    Group& group(GroupId id);
    const Group* findGroup(GroupId id) const;
    void credit(Counter* place, double worth);
    void releaseIfEmpty(GroupId id);
    void liftChanged(Group& g);
    void refreshLifts();
    static std::int32_t weightAt(std::int32_t relevance, std::int32_t threshold) {
        if (relevance <= 0)
            return 0;
        return relevance >= threshold
                   ? relevance
                   : std::int32_t(std::int64_t(relevance) * relevance / threshold);
    }
    std::int32_t liftOf(const Group& group) const;
    const Counter* counterAt(const Group& group, std::uint8_t node) const;
    double priorOf(const Group* group) const;
    double bonusOf(const Group* group) const;

    // The relevances above 0 seen: the top tenth in a heap whose least is the threshold, the
    // rest below it.
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> top_;
    std::priority_queue<std::int32_t> rest_;

    std::unordered_map<std::uint64_t, Counter> places_;
    double visits_ = 0.0; // V
    double worth_ = 0.0;  // W
    std::unordered_map<std::int64_t, Page> pages_;
    std::vector<Group> groups_;
    std::unordered_map<GroupId, std::size_t> index_;
    bool liftsStale_ = true;            // every lift to be worked out again
    std::vector<GroupId> changedLifts_; // else these groups' alone
};

} // namespace spindrel::search
