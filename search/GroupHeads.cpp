#include "search/GroupHeads.h"

#include <algorithm>
#include <utility>

namespace spindrel::search {

namespace {

// The walk's order within a group: higher promise first, equal ones in table order.
bool before(const store::PromisedLink& a, const store::PromisedLink& b) {
    return a.promise != b.promise ? a.promise > b.promise : a.place < b.place;
}

} // namespace

GroupHeads::Rows* GroupHeads::find(GroupId group) {
    const auto found = rows_.find(group);
    return found == rows_.end() ? nullptr : &found->second;
}

void GroupHeads::makeRoom(std::size_t groups) {
    if (rows_.size() + groups > MostGroups)
        rows_.clear();
}

GroupHeads::Rows& GroupHeads::keep(GroupId group, std::vector<store::PromisedLink> read,
                                   std::size_t asked) {
    mostRows_ = std::max(mostRows_, asked);
    Rows& rows = rows_[group];
    rows.complete = read.size() < asked;
    rows.links = std::move(read);
    return rows;
}

void GroupHeads::added(GroupId group, const store::PromisedLink& link) {
    Rows* rows = find(group);
    if (rows == nullptr)
        return;
    std::vector<store::PromisedLink>& links = rows->links;
    const auto at = std::upper_bound(links.begin(), links.end(), link, before);
    // Past the last row of a list that does not hold the whole group, other rows not read may
    // come first.
    if (at == links.end() && !rows->complete)
        return;
    links.insert(at, link);
    if (links.size() > mostRows_) {
        links.resize(mostRows_);
        rows->complete = false;
    }
}

void GroupHeads::removed(GroupId group, std::int64_t place) {
    Rows* rows = find(group);
    if (rows == nullptr)
        return;
    std::erase_if(rows->links,
                  [place](const store::PromisedLink& link) { return link.place == place; });
}

} // namespace spindrel::search
