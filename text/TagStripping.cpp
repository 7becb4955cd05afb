#include "text/TagStripping.h"

#include "text/KeywordCounter.h"

#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

namespace spindrel::text {

namespace {

// Room for repeated text beyond the text itself. Each stray ">" repeats the text from it to the
// next "<", so a page's repeats grow with the number of stray ">" times their distance to the
// next tag: a run of n ">" before a "<" repeats about n * n / 2 characters. The page's length
// plus 4 Mi characters (8 MiB) keeps every repeat of ordinary pages, small pages with long
// inline scripts full of comparisons included, while the worst page costs at most twice its
// own size plus that constant (a 16 MiB page of ">" then "<" is scored in about 110 MiB).
// Past the bound only repeats are left out: all the page's text is still kept once and
// counted.
constexpr qsizetype RepeatFactor = 1;
constexpr qsizetype RepeatSlack = qsizetype(1) << 22;

qsizetype RepeatBudget(qsizetype textLength) {
    return RepeatFactor * textLength + RepeatSlack;
}

// The first index in [from, end) holding a or b, or end. Markup signs are found 32 units per
// step over long stretches and 8 per step near them, so a page is scanned at about memory speed.
inline __attribute__((always_inline)) qsizetype FindEither(const char16_t* s, qsizetype from,
                                                           qsizetype end, char16_t a, char16_t b) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    auto hits = [&](qsizetype at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        return _mm_or_si128(_mm_cmpeq_epi16(block, wantA), _mm_cmpeq_epi16(block, wantB));
    };
    // Most finds on a page end within a few units: one step of 8 comes first.
    if (i + 8 <= end) {
        if (const int mask = _mm_movemask_epi8(hits(i)); mask != 0)
            return i + std::countr_zero(unsigned(mask)) / 2;
        i += 8;
    }
    for (; i + 32 <= end; i += 32) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(i), hits(i + 8)),
                                         _mm_or_si128(hits(i + 16), hits(i + 24)));
        if (_mm_movemask_epi8(any) != 0)
            break;
    }
    for (; i + 8 <= end; i += 8) {
        if (const int mask = _mm_movemask_epi8(hits(i)); mask != 0)
            return i + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; i < end; ++i) {
        if (s[i] == a || s[i] == b)
            return i;
    }
    return end;
}

qsizetype FindUnit(const char16_t* s, qsizetype from, qsizetype end, char16_t c) {
    return FindEither(s, from, end, c, c);
}

// Where the stripped text is written: grown on demand, so a page without tags allocates nothing
// and one without stray ">" needs a single allocation.
class StrippedBuffer {
public:
    explicit StrippedBuffer(qsizetype textLength) : textLength_(textLength) {}

    // Room for length more units, to be written by the caller.
    char16_t* room(qsizetype length) {
        if (size_ + length > capacity_)
            grow(size_ + length);
        char16_t* at = data_ + size_;
        size_ += length;
        return at;
    }

    QString take() {
        text_.resize(size_);
        return std::move(text_);
    }

private:
    void grow(qsizetype needed) {
        // Doubling, but never past the most the rules keep for the page.
        capacity_ = std::max(
            needed, std::min(std::max(2 * capacity_, textLength_), StrippedTextLimit(textLength_)));
        text_.resize(capacity_); // keeps what is written; the rest is left unset
        data_ = reinterpret_cast<char16_t*>(text_.data());
    }

    qsizetype textLength_;
    QString text_;
    char16_t* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

// Where "<" and ">" stand among count (at most 64) units from at, one bit per unit.
struct SignMasks {
    std::uint64_t lt = 0;
    std::uint64_t gt = 0;
};

SignMasks FindSigns(const char16_t* s, qsizetype at, qsizetype count) {
    SignMasks m;
#if defined(__SSE2__)
    if (count == 64) {
        const __m128i wantLt = _mm_set1_epi8('<');
        const __m128i wantGt = _mm_set1_epi8('>');
        // Sixteen units per step, packed to a byte each: a unit beyond one byte saturates to
        // 0 or 0xff and so is never taken for a markup sign.
        for (int j = 0; j < 4; ++j) {
            const __m128i bytes = _mm_packus_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 16 * j)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 16 * j + 8)));
            const auto bits = [&](__m128i want) {
                return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want))))
                       << (16 * j);
            };
            m.lt |= bits(wantLt);
            m.gt |= bits(wantGt);
        }
        return m;
    }
#endif
    for (qsizetype j = 0; j < count; ++j) {
        m.lt |= std::uint64_t(s[at + j] == u'<') << j;
        m.gt |= std::uint64_t(s[at + j] == u'>') << j;
    }
    return m;
}

// The bits up to and including bit.
std::uint64_t ThroughBit(int bit) {
    return (std::uint64_t(2) << bit) - 1; // bit 63 gives all ones: the shift drops the 1
}

// The stripping rules in one forward pass over the text: keep(from, length) is called for every
// piece of the stripped text in order, the repeats included. Gives false, keeping nothing, for
// a text without "<", whose stripped text is the text itself.
//
// The text is read 64 units at a time as bit masks of its "<" and ">", and the rules walk from
// sign to sign through the masks; so the few branches taken per tag are well predicted.
template <typename Keep> bool StripPieces(QStringView text, Keep&& keep) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    if (FindUnit(s, 0, n, u'<') == n)
        return false;
    qsizetype budget = RepeatBudget(n);
    // Outside a tag: the remaining text begins at start, and firstGt is its first ">", if any
    // has been seen before the next "<". Inside a tag: the next ">" ends it.
    bool inTag = false;
    qsizetype start = 0;
    qsizetype firstGt = -1;
    for (qsizetype block = 0; block < n; block += 64) {
        SignMasks m = FindSigns(s, block, std::min<qsizetype>(64, n - block));
        for (;;) {
            if (inTag) {
                if (m.gt == 0)
                    break;
                const int bit = std::countr_zero(m.gt);
                m.lt &= ~ThroughBit(bit); // a "<" inside the tag is part of it
                m.gt &= ~ThroughBit(bit);
                start = block + bit + 1;
                firstGt = -1;
                inTag = false;
                continue;
            }
            if (firstGt < 0 && m.gt != 0 &&
                (m.lt == 0 || std::countr_zero(m.gt) < std::countr_zero(m.lt)))
                firstGt = block + std::countr_zero(m.gt);
            if (m.lt == 0)
                break;
            const int bit = std::countr_zero(m.lt);
            const qsizetype lt = block + bit;
            // The text before the "<" is kept.
            keep(start, lt - start);
            // A ">" before that "<" ends the tag early: the text after it, up to the same "<",
            // is the remaining text again and is kept a second time. Once the budget is spent,
            // further repeats would keep nothing, so they are not looked for.
            for (qsizetype gt = firstGt; gt >= 0 && gt < lt && budget > 0;
                 gt = FindUnit(s, gt + 1, lt, u'>')) {
                const qsizetype repeat = std::min(lt - gt - 1, budget);
                keep(gt + 1, repeat);
                budget -= repeat;
            }
            m.lt &= ~ThroughBit(bit);
            m.gt &= ~ThroughBit(bit);
            inTag = true;
        }
    }
    // Without a ">" after the last "<", the "<" and all after it are dropped; otherwise the text
    // after the last tag is kept.
    if (!inTag)
        keep(start, n - start);
    return true;
}

// Writes the folded form of length units from `from` to `to`. Inline, as it runs once per
// piece of a page.
inline void FoldPiece(const char16_t* fold, const char16_t* from, qsizetype length, char16_t* to) {
    qsizetype i = 0;
#if defined(__SSE2__)
    // ASCII folds by turning capitals small; eight such units at a time.
    const __m128i nonAscii = _mm_set1_epi16(short(0xff80));
    const __m128i beforeA = _mm_set1_epi16(u'A' - 1);
    const __m128i afterZ = _mm_set1_epi16(u'Z' + 1);
    const __m128i toSmall = _mm_set1_epi16(0x20);
    auto foldEight = [&](qsizetype at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        if (_mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_and_si128(block, nonAscii), _mm_setzero_si128())) != 0xffff) {
            for (qsizetype j = at; j < at + 8; ++j)
                to[j] = fold[from[j]];
            return;
        }
        const __m128i capital =
            _mm_and_si128(_mm_cmpgt_epi16(block, beforeA), _mm_cmplt_epi16(block, afterZ));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                         _mm_add_epi16(block, _mm_and_si128(capital, toSmall)));
    };
    if (length >= 8) {
        for (; i + 8 <= length; i += 8)
            foldEight(i);
        // The last few units are folded as the last eight, again in part: the pieces of a page
        // are short, and this spares them a unit-by-unit tail.
        if (i < length)
            foldEight(length - 8);
        return;
    }
#endif
    for (; i < length; ++i)
        to[i] = fold[from[i]];
}

// The stripped text of pageText in folded form (KeywordCounter::FoldTable), made in the same
// pass as the stripping so that the page is read once for all keywords.
QString FoldedStrippedText(const QString& pageText) {
    const char16_t* s = reinterpret_cast<const char16_t*>(pageText.constData());
    StrippedBuffer out(pageText.size());
    const char16_t* const fold = KeywordCounter::FoldTable();
    const auto foldPiece = [&](qsizetype from, qsizetype length) {
        FoldPiece(fold, s + from, length, out.room(length));
    };
    if (!StripPieces(pageText, foldPiece))
        foldPiece(0, pageText.size());
    return out.take();
}

} // namespace

qsizetype StrippedTextLimit(qsizetype textLength) {
    return textLength + RepeatBudget(textLength);
}

QString StripTags(QString text) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    StrippedBuffer out(text.size());
    const auto copy = [&](qsizetype from, qsizetype length) {
        // An empty piece may come before anything is allocated.
        if (length > 0)
            std::memcpy(out.room(length), s + from, std::size_t(length) * sizeof(char16_t));
    };
    if (!StripPieces(text, copy))
        return text;
    return out.take();
}

std::int32_t SearchForKW(const QString& pageText, const QString& keyword) {
    return CountKeywords(pageText, {keyword}).front();
}

std::vector<std::int32_t> CountKeywords(const QString& pageText,
                                        const std::vector<QString>& keywords) {
    std::vector<KeywordCounter> counters(keywords.begin(), keywords.end());
    const QString folded = FoldedStrippedText(pageText);
    std::vector<std::int32_t> counts(keywords.size(), 0);
    // The keywords that the folded text serves are counted together in one pass over it; one
    // it cannot serve (holding a surrogate) is counted in the plain stripped text, made only
    // then.
    std::vector<const KeywordCounter*> together;
    std::vector<std::size_t> togetherAt;
    QString stripped;
    bool haveStripped = false;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        if (counters[i].needsPlainText()) {
            if (!haveStripped) {
                stripped = StripTags(pageText);
                haveStripped = true;
            }
            counts[i] = counters[i].count(stripped, KeywordCap);
        } else {
            together.push_back(&counters[i]);
            togetherAt.push_back(i);
        }
    }
    std::vector<std::int32_t> togetherCounts(together.size(), 0);
    KeywordCounter::CountFoldedTogether(folded, together, KeywordCap, togetherCounts.data());
    for (std::size_t j = 0; j < together.size(); ++j)
        counts[togetherAt[j]] = togetherCounts[j];
    return counts;
}

} // namespace spindrel::text
