#pragma once

#include "tests/support/LoopbackServer.h"

#include <QString>

#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {

// A site on a loopback server shaped as a tree: every page is reachable from its parent only,
// so a link lost from a parent's harvest loses the whole subtree. Pages are /p1.html (the
// root), /p2.html ...; each links to its children, back to its parent and to itself, and holds
// the word "spindle" a number of times that depends on the page, so relevances differ.
// In branches, every page below the root lies in a folder of its own branch (/b2/p5.html for
// a page under the root's first child), so that the site's URL tree has places of its own.
class TreeSite {
public:
    enum class Layout { Flat, InBranches };
    TreeSite(LoopbackServer& server, int fanOut, int depth, Layout layout = Layout::Flat);

    int pages() const { return pages_; }
    QString root() const { return server_.qurl("/p1.html"); }
    std::string path(int page) const;
    // The links of a page, in page order.
    int linksOn(int page) const;
    // What the server answers for a page (1-based).
    const std::string& body(int page) const { return bodies_.at(std::size_t(page - 1)); }
    // The pages a page links to that are its children, for checks of a harvest.
    std::vector<int> children(int page) const;

private:
    LoopbackServer& server_;
    int fanOut_;
    Layout layout_;
    int pages_ = 0;
    std::vector<std::string> bodies_;
};

void PrintTo(TreeSite::Layout layout, std::ostream* out);

} // namespace spindrel::test
