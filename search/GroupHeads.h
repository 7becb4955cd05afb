#pragma once

#include "store/PromiseTable.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace spindrel::search {

// The best unvisited links of groups of a best-first walk, as read from the promise table for
// fetching ahead, and kept as the table's rows are added, raised and taken instead of being
// read again: each group's list is always the first rows of the group in the walk's order
// (highest promise first, equal ones in table order), so that a list read once serves every
// visit after it. A list holds the whole group, or as many of its first rows as were read
// (at least those a read ahead asks for); every list goes when too many groups are held.
class GroupHeads {
public:
    using GroupId = std::int64_t;
    struct Rows {
        std::vector<store::PromisedLink> links; // the group's first rows, in walk order
        bool complete = false;                  // every row of the group
    };

    // The group's list, when it is held.
    Rows* find(GroupId group);
    // Room for the lists of groups more groups: every list is let go when they would not fit.
    void makeRoom(std::size_t groups);
    // Keeps the rows read for the group, at most asked of its first ones (fewer: all of
    // them), in place of what was held.
    Rows& keep(GroupId group, std::vector<store::PromisedLink> read, std::size_t asked);
    // A row joins the group (or comes back to it, raised, once removed). A list that holds the
    // whole group or reaches past the row takes it; one that ends before it stays as it is.
    void added(GroupId group, const store::PromisedLink& link);
    // The row at place leaves the group's list.
    void removed(GroupId group, std::int64_t place);
    // The group's list, or every list, is read again when next wanted.
    void forget(GroupId group) { rows_.erase(group); }
    void clear() { rows_.clear(); }
    std::size_t groupsHeld() const { return rows_.size(); }

    // The most groups held; beyond, every list is let go.
    static constexpr std::size_t MostGroups = 4096;

private:
    std::unordered_map<GroupId, Rows> rows_;
    // The most rows kept of a group that more are added to: the most any read asked for.
    std::size_t mostRows_ = 1;
};

} // namespace spindrel::search
