#pragma once

#include "search/SearchFile.h"
#include "text/KeywordCounter.h"

#include <QStringView>

#include <cstdint>
#include <vector>

namespace spindrel::crawl {

// How promising a link is, for a walk that visits the most promising first: the relevance of
// the page that links to it, plus its keywords, weighted by importance as scoring weights
// them, in its URL and in its anchor text. The same text rules and case folding as scoring;
// built once per run, so that judging each of a page's links costs a scan of two short texts.
class LinkPromise {
public:
    // How much more a keyword in the link's own words counts than one on the linking page.
    static constexpr double LinkWordsWeight = 4.0;
    // Promises are stored as whole numbers of hundredths of a relevance.
    static constexpr double Scale = 100.0;

    explicit LinkPromise(const std::vector<search::Keyword>& keywords);

    // The promise of a link to url, with anchor text anchor (empty when the reader gives
    // none), found on a page of the given relevance.
    std::int32_t of(std::int32_t pageRelevance, QStringView url, QStringView anchor) const;

private:
    double wordsScore(QStringView text) const;

    std::vector<text::KeywordCounter> counters_;
    std::vector<double> weights_; // each keyword's importance as scoring weighs one count
    std::vector<const text::KeywordCounter*> foldable_;
    std::vector<std::size_t> foldableIndex_;
    std::vector<std::size_t> plainIndex_;
    mutable std::vector<char16_t> folded_;
    mutable std::vector<std::int32_t> counts_;
};

} // namespace spindrel::crawl
