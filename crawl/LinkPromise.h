#pragma once

#include "search/SearchFile.h"
#include "store/UrlHash.h"
#include "text/KeywordCounter.h"
#include "text/LinkExtraction.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace spindrel::crawl {

// What a link's own words say of it, whatever the page that holds it says: the words score of
// its anchor text, and its URL's part of the promise (LinkPromise::own).
struct LinkWords {
    double anchor = 0.0;
    std::int32_t own = 0;
};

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
    // The same with the link's words read already (words(...)), wherever they were read.
    std::int32_t found(std::int32_t pageRelevance, const LinkWords& words,
                       std::size_t pageLinks) const {
        return foundOf(pageRelevance, words.anchor, pageLinks);
    }
    // The words of each of a page's links, in their order: what found and own read of them.
    // It is the part of a link's promise that needs no visit, and so can be read where the
    // page's links are, on another thread, by a LinkPromise of its own.
    std::vector<LinkWords> words(const text::LinkList& links) const;
    std::int32_t of(std::int32_t pageRelevance, QStringView url, QStringView anchor,
                    std::size_t pageLinks) const {
        return found(pageRelevance, anchor, pageLinks) + own(url);
    }

private:
    double wordsScore(QStringView text) const;
    // wordsScore of an anchor as the reader gives it, through the anchors met before.
    double anchorScore(const QString& anchor) const;
    std::int32_t foundOf(std::int32_t pageRelevance, double anchorScore,
                         std::size_t pageLinks) const;

    std::vector<text::KeywordCounter> counters_;
    std::vector<double> weights_; // each keyword's importance as scoring weighs one count
    std::vector<const text::KeywordCounter*> foldable_;
    std::vector<std::size_t> foldableIndex_;
    std::vector<std::size_t> plainIndex_;
    mutable std::vector<char16_t> folded_;
    mutable std::vector<std::int32_t> counts_;
    // The words score of the anchors met, emptied when full.
    mutable std::unordered_map<QString, double, store::UrlHash, store::UrlEqual> anchorScores_;
};

} // namespace spindrel::crawl
