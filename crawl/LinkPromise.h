#pragma once

#include "crawl/AnchorWords.h"
#include "search/SearchFile.h"
#include "store/UrlHash.h"
#include "text/KeywordCounter.h"
#include "text/LinkExtraction.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <vector>

namespace spindrel::crawl {

// How promising a link is, for a walk that visits the most promising first: the relevance of
// the page that links to it (shared out among the links of a page with many), plus its
// keywords, weighted by importance as scoring weights them, in its URL and in its anchor text. The
// same text rules and case folding as scoring; built once per run, so that judging a link costs
// a scan of its anchor text, and of its URL when it is new.
class LinkPromise {
public:
    // How much more a keyword in the link's own words counts than one on the linking page.
    static constexpr double LinkWordsWeight = 4.0;
    // A page's relevance counts whole for each of its first this many links, and is shared
    // out among them beyond.
    static constexpr std::size_t ShareAmong = 10;
    // Promises are stored as whole numbers of hundredths of a relevance.
    static constexpr double Scale = 100.0;

    explicit LinkPromise(const std::vector<search::Keyword>& keywords);

    // The promise of a link is found(...) + own(url).
    // What the page says of a link it holds with anchor text anchor (empty when the reader
    // gives none): its relevance, shared out among its pageLinks links, and the anchor's
    // keywords. A link found again keeps the best a page has said of it.
    std::int32_t found(std::int32_t pageRelevance, QStringView anchor, std::size_t pageLinks) const;
    // The same for an anchor text as the reader gives it: the words of anchors met before are
    // not read again (a site's anchors repeat: "next", "more", its sections' names).
    std::int32_t found(std::int32_t pageRelevance, const QString& anchor,
                       std::size_t pageLinks) const;
    // The keywords in the link's own URL, the same wherever it is found.
    std::int32_t own(QStringView url) const;
    // The words score of each of a page's links' anchors, in their order: the part of found
    // that needs no visit, and so can be read where the page's links are, on another thread,
    // by a LinkPromise of its own.
    AnchorWords anchorWords(const text::LinkList& links) const;
    // found(...) with the anchor's words score read already (anchorWords).
    std::int32_t foundWithWords(std::int32_t pageRelevance, double anchorWords,
                                std::size_t pageLinks) const {
        return foundOf(pageRelevance, anchorWords, pageLinks);
    }
    std::int32_t of(std::int32_t pageRelevance, QStringView url, QStringView anchor,
                    std::size_t pageLinks) const {
        return found(pageRelevance, anchor, pageLinks) + own(url);
    }

private:
    double wordsScore(QStringView text) const;
    // wordsScore of an anchor as the reader gives it, through the anchors met before.
    double anchorScore(const QString& anchor) const;
    double heldAnchorScore(const QString& anchor) const;
    std::int32_t foundOf(std::int32_t pageRelevance, double anchorScore,
                         std::size_t pageLinks) const;

    // The words scores of the anchors met, by the text's hash, in open addressing: a site's
    // anchors repeat, and a look-up here costs a hash and one comparison, where a node map
    // walks its buckets' chains and hashes their keys again. Emptied when full.
    struct AnchorSlot {
        QString anchor; // null: free
        std::size_t hash = 0;
        double score = 0.0;
    };
    static constexpr std::size_t MostAnchors = 4096;
    static constexpr std::size_t AnchorSlots = 2 * MostAnchors; // a power of two

    std::vector<text::KeywordCounter> counters_;
    std::vector<double> weights_; // each keyword's importance as scoring weighs one count
    std::vector<const text::KeywordCounter*> foldable_;
    std::vector<std::size_t> foldableIndex_;
    std::vector<std::size_t> plainIndex_;
    // The fewest units of a keyword, below which a text scores nothing (0 when a keyword is
    // counted in the plain text).
    qsizetype shortestKeyword_ = std::numeric_limits<qsizetype>::max();
    mutable std::vector<char16_t> folded_;
    mutable std::vector<std::int32_t> counts_;
    mutable std::vector<AnchorSlot> anchorSlots_;
    mutable std::size_t anchorsHeld_ = 0;
    // What a page says of a link whose anchor holds no keyword, for the last page asked of:
    // the same for each of its links.
    mutable std::int32_t plainRelevance_ = -1;
    mutable std::size_t plainLinks_ = 0;
    mutable std::int32_t plainFound_ = 0;
};

} // namespace spindrel::crawl
