/*
 * Numbers a tree's pages level by level and puts each page's HTML on the loopback server from the
 * constructor. Parents and children come from arithmetic on the page number, so no tree is stored.
 */
#include "tests/support/TreeSite.h"

namespace spindrel::test {

TreeSite::TreeSite(LoopbackServer& server, int fanOut, int depth, Layout layout)
    : server_(server), fanOut_(fanOut), layout_(layout) {
    // The total must stand before the pages are written, as children() drops numbers above pages_.
    // Fan-out 3 and depth 3 give 1 + 3 + 9 = 13.
    int level = 1;
    for (int d = 0; d < depth; ++d) {
        pages_ += level;
        level *= fanOut;
    }
    for (int page = 1; page <= pages_; ++page) {
        std::string body =
            "<html><head><title>Page " + std::to_string(page) + "</title></head><body><p>";
        for (int i = 0; i < page % 7; ++i)
            body += "spindle ";
        body += "</p>";
        for (int child : children(page))
            body += "<a href=\"" + path(child) + "\">child</a>\n";
        if (page > 1)
            body += "<a href=\"" + path((page - 2) / fanOut + 1) + "\">up</a>\n";
        body += "<a href=\"" + path(page) + "\">here</a></body></html>";
        server.page(path(page), body);
        bodies_.push_back(std::move(body));
    }
}

std::string TreeSite::path(int page) const {
    const std::string name = "/p" + std::to_string(page) + ".html";
    if (layout_ == Layout::Flat || page == 1)
        return name;
    // Climbs to the ancestor just below the root: with fan-out 2, page 5 goes to (5 - 2) / 2 + 1 =
    // 2, whose parent is 1, giving /b2/p5.html.
    int branch = page;
    while ((branch - 2) / fanOut_ + 1 != 1)
        branch = (branch - 2) / fanOut_ + 1;
    return "/b" + std::to_string(branch) + name;
}

std::vector<int> TreeSite::children(int page) const {
    std::vector<int> found;
    // With fan-out 2, page 2 has the children 4 and 5.
    for (int child = (page - 1) * fanOut_ + 2; child <= (page - 1) * fanOut_ + 1 + fanOut_; ++child)
        if (child <= pages_)
            found.push_back(child);
    return found;
}

int TreeSite::linksOn(int page) const {
    return int(children(page).size()) + (page > 1) + 1;
}

void PrintTo(TreeSite::Layout layout, std::ostream* out) {
    *out << (layout == TreeSite::Layout::Flat ? "flat" : "in branches");
}

} // namespace spindrel::test
