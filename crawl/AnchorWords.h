#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace spindrel::crawl {

// The words score of each of a page's links' anchors, in the links' order
// (LinkPromise::anchorWords): only the links whose anchors score are kept, since most anchors
// hold no keyword, so that a page of thousands of links needs no list of as many numbers.
class AnchorWords {
public:
    // How many links the scores are of.
    std::size_t size() const { return links_; }
    bool empty() const { return links_ == 0; }
    void clear() {
        links_ = 0;
        scored_.clear();
    }
    // The score of the link at index (0 for one whose anchor holds no keyword).
    double operator[](std::size_t index) const {
        const auto at = std::lower_bound(scored_.begin(), scored_.end(), index,
                                         [](const std::pair<std::size_t, double>& kept,
                                            std::size_t i) { return kept.first < i; });
        return at != scored_.end() && at->first == index ? at->second : 0.0;
    }

    // The next link's score, in the links' order.
    void append(double score) {
        if (score != 0.0)
            scored_.emplace_back(links_, score);
        ++links_;
    }

private:
    std::size_t links_ = 0;
    std::vector<std::pair<std::size_t, double>> scored_; // link index and score, in order
};

} // namespace spindrel::crawl
