#include "crawl/LinkPromise.h"

#include "crawl/PageVisit.h"
#include "text/TagStripping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spindrel::crawl {

LinkPromise::LinkPromise(const std::vector<search::Keyword>& keywords) {
    counters_.reserve(keywords.size());
    const double n = keywords.empty() ? 1.0 : double(keywords.size());
    for (const search::Keyword& keyword : keywords) {
        counters_.emplace_back(keyword.text);
        weights_.push_back(keyword.importance / ImportanceDivisor / n);
    }
    for (std::size_t i = 0; i < counters_.size(); ++i) {
        // An empty keyword counts nothing in a link's words.
        if (keywords[i].text.isEmpty())
            continue;
        if (counters_[i].needsPlainText()) {
            plainIndex_.push_back(i);
        } else {
            foldable_.push_back(&counters_[i]);
            foldableIndex_.push_back(i);
        }
    }
    counts_.resize(foldable_.size());
    // A text shorter than every keyword holds none; one counted in the plain text is left to
    // its own count.
    if (plainIndex_.empty())
        for (const std::size_t i : foldableIndex_)
            shortestKeyword_ = std::min(shortestKeyword_, qsizetype(keywords[i].text.size()));
    else
        shortestKeyword_ = 0;
}

double LinkPromise::wordsScore(QStringView text) const {
    if (text.isEmpty())
        return 0.0;
    double score = 0.0;
    if (!foldable_.empty()) {
        const char16_t* fold = text::KeywordCounter::FoldTable();
        folded_.resize(std::size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            folded_[std::size_t(i)] = fold[text[i].unicode()];
        text::KeywordCounter::CountFoldedTogether(QStringView(folded_.data(), text.size()),
                                                  foldable_, text::KeywordCap, counts_.data());
        for (std::size_t k = 0; k < foldable_.size(); ++k)
            score += weights_[foldableIndex_[k]] * counts_[k];
    }
    for (std::size_t i : plainIndex_)
        score += weights_[i] * counters_[i].count(text, text::KeywordCap);
    return score;
}

namespace {

// Each part of a promise stays within half the whole numbers, so that their sum does too and
// never reaches the highest, which stands for a visited link in SearchFile's memory.
std::int32_t wholePart(double part) {
    constexpr double most = std::numeric_limits<std::int32_t>::max() / 2 - 1;
    return std::int32_t(std::clamp(std::round(LinkPromise::Scale * part), -most, most));
}

} // namespace

std::int32_t LinkPromise::found(std::int32_t pageRelevance, QStringView anchor,
                                std::size_t pageLinks) const {
    return foundOf(pageRelevance, wordsScore(anchor), pageLinks);
}

std::int32_t LinkPromise::found(std::int32_t pageRelevance, const QString& anchor,
                                std::size_t pageLinks) const {
    return foundOf(pageRelevance, anchorScore(anchor), pageLinks);
}

double LinkPromise::anchorScore(const QString& anchor) const {
    return anchor.size() < shortestKeyword_ || anchor.isEmpty() ? 0.0 : heldAnchorScore(anchor);
}

double LinkPromise::heldAnchorScore(const QString& anchor) const {
    if (anchorSlots_.empty())
        anchorSlots_.resize(AnchorSlots);
    const std::size_t hash = store::UrlHash{}(anchor);
    constexpr std::size_t mask = AnchorSlots - 1;
    std::size_t at = hash & mask;
    for (; !anchorSlots_[at].anchor.isNull(); at = (at + 1) & mask) {
        const AnchorSlot& slot = anchorSlots_[at];
        if (slot.hash == hash && store::UrlEqual{}(slot.anchor, anchor))
            return slot.score;
    }
    if (anchorsHeld_ >= MostAnchors) {
        for (AnchorSlot& slot : anchorSlots_)
            slot.anchor = QString();
        anchorsHeld_ = 0;
        at = hash & mask;
    }
    const double score = wordsScore(anchor);
    anchorSlots_[at] = AnchorSlot{anchor, hash, score};
    ++anchorsHeld_;
    return score;
}

AnchorWords LinkPromise::anchorWords(const text::LinkList& links) const {
    static const QString noAnchor;
    AnchorWords words;
    for (std::size_t i = 0; i < links.size(); ++i)
        words.append(anchorScore(i < links.anchors.size() ? links.anchors[i] : noAnchor));
    return words;
}

std::int32_t LinkPromise::foundOf(std::int32_t pageRelevance, double anchorScore,
                                  std::size_t pageLinks) const {
    // Most anchors hold no keyword: what the page says of them is worked out once a page.
    const bool plain = anchorScore == 0.0;
    if (plain && pageRelevance == plainRelevance_ && pageLinks == plainLinks_)
        return plainFound_;
    double page = std::max<std::int32_t>(pageRelevance, 0);
    // A page that links to many pages says little of each: its relevance is shared out among
    // its links beyond the first few (an index or a change log of a relevant site links to
    // hundreds of pages that are not).
    if (pageLinks > ShareAmong)
        page *= double(ShareAmong) / double(pageLinks);
    const std::int32_t found = wholePart(page + LinkWordsWeight * anchorScore);
    if (plain) {
        plainRelevance_ = pageRelevance;
        plainLinks_ = pageLinks;
        plainFound_ = found;
    }
    return found;
}

std::int32_t LinkPromise::own(QStringView url) const {
    return wholePart(LinkWordsWeight * wordsScore(url));
}

} // namespace spindrel::crawl
