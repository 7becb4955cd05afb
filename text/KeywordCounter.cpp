#include "text/KeywordCounter.h"

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace spindrel::text {

namespace {

// Case folding of every UTF-16 unit, and the reverse: for each folded form, the units that fold
// to it. Built once per process (about a millisecond) so that no keyword pays for it again.
struct FoldTables {
    std::vector<char16_t> fold;       // unit -> its folded form; surrogates fold to themselves
    std::vector<std::uint32_t> begin; // folded form -> first index into sources
    std::vector<char16_t> sources;    // units grouped by folded form
};

FoldTables BuildFoldTables() {
    constexpr std::uint32_t units = 0x10000;
    FoldTables t;
    t.fold.resize(units);
    t.begin.assign(units + 1, 0);
    for (std::uint32_t u = 0; u < units; ++u) {
        t.fold[u] = QChar(char16_t(u)).toCaseFolded().unicode();
        ++t.begin[t.fold[u] + 1];
    }
    for (std::uint32_t u = 0; u < units; ++u)
        t.begin[u + 1] += t.begin[u];
    t.sources.resize(units);
    std::vector<std::uint32_t> next(t.begin.begin(), t.begin.end() - 1);
    for (std::uint32_t u = 0; u < units; ++u)
        t.sources[next[t.fold[u]]++] = char16_t(u);
    return t;
}

const FoldTables& Tables() {
    static const FoldTables tables = BuildFoldTables();
    return tables;
}

// The first index in [from, end) whose unit is one of set, or -1. Eight units at a time where
// the processor allows; a keyword's first letter has at most a handful of case forms.
qsizetype FindFirstOf(const char16_t* units, qsizetype from, qsizetype end,
                      const std::vector<char16_t>& set) {
    qsizetype i = from;
#if defined(__SSE2__)
    if (set.size() <= 4) {
        __m128i wanted[4];
        for (std::size_t j = 0; j < 4; ++j)
            wanted[j] = _mm_set1_epi16(short(set[std::min(j, set.size() - 1)]));
        for (; i + 8 <= end; i += 8) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(block, wanted[0]), _mm_cmpeq_epi16(block, wanted[1])),
                _mm_or_si128(_mm_cmpeq_epi16(block, wanted[2]), _mm_cmpeq_epi16(block, wanted[3])));
            if (const int mask = _mm_movemask_epi8(hits); mask != 0)
                return i + std::countr_zero(unsigned(mask)) / 2;
        }
    }
#endif
    for (; i < end; ++i) {
        if (std::find(set.begin(), set.end(), units[i]) != set.end())
            return i;
    }
    return -1;
}

} // namespace

KeywordCounter::KeywordCounter(const QString& keyword) : keyword_(keyword) {
    if (keyword_.isEmpty())
        return;
    const bool hasSurrogate =
        std::any_of(keyword_.cbegin(), keyword_.cend(), [](QChar c) { return c.isSurrogate(); });
    if (hasSurrogate)
        return;
    const FoldTables& t = Tables();
    folded_.reserve(keyword_.size());
    for (QChar c : keyword_)
        folded_.push_back(t.fold[c.unicode()]);
    const char16_t first = folded_.front();
    firstUnits_.assign(t.sources.begin() + t.begin[first], t.sources.begin() + t.begin[first + 1]);
}

bool KeywordCounter::matchesAt(QStringView text, qsizetype at) const {
    // A surrogate unit folds to itself and the keyword holds none, so it never matches.
    const std::vector<char16_t>& fold = Tables().fold;
    const char16_t* h = reinterpret_cast<const char16_t*>(text.data()) + at;
    for (std::size_t j = 1; j < folded_.size(); ++j) {
        if (fold[h[j]] != folded_[j])
            return false;
    }
    return true;
}

std::int32_t KeywordCounter::countWithQt(QStringView text, std::int32_t cap) const {
    // Each find looks at the text that follows the previous occurrence only, as a view, so a
    // unit right after an occurrence is never folded together with the unit before it.
    std::int32_t count = 0;
    qsizetype from = 0;
    while (count < cap) {
        const qsizetype at = text.sliced(from).indexOf(keyword_, 0, Qt::CaseInsensitive);
        if (at < 0)
            break;
        ++count;
        from += at + keyword_.size();
    }
    return count;
}

std::int32_t KeywordCounter::count(QStringView text, std::int32_t cap) const {
    if (cap <= 0)
        return 0;
    // The empty keyword is found at the start of any non-empty text, again and again.
    if (keyword_.isEmpty())
        return text.isEmpty() ? 0 : cap;
    if (folded_.empty())
        return countWithQt(text, cap);

    const qsizetype k = keyword_.size();
    const qsizetype lastStart = text.size() - k;
    if (lastStart < 0)
        return 0;

    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());
    std::int32_t count = 0;
    qsizetype from = 0;
    while (from <= lastStart) {
        const qsizetype candidate = FindFirstOf(units, from, lastStart + 1, firstUnits_);
        if (candidate < 0)
            break;
        if (matchesAt(text, candidate)) {
            if (++count == cap)
                break;
            from = candidate + k;
        } else {
            from = candidate + 1;
        }
    }
    return count;
}

const char16_t* KeywordCounter::FoldTable() {
    return Tables().fold.data();
}

std::int32_t KeywordCounter::countFolded(QStringView folded, std::int32_t cap) const {
    if (cap <= 0)
        return 0;
    if (keyword_.isEmpty())
        return folded.isEmpty() ? 0 : cap;
    const qsizetype k = qsizetype(folded_.size());
    const qsizetype lastStart = folded.size() - k;
    if (lastStart < 0)
        return 0;
    const char16_t* units = reinterpret_cast<const char16_t*>(folded.data());
    const char16_t first = folded_.front();
    const char16_t last = folded_.back();
    const std::size_t middleBytes = k > 2 ? std::size_t(k - 2) * sizeof(char16_t) : 0;
    auto matches = [&](qsizetype at) {
        return units[at + k - 1] == last &&
               std::memcmp(units + at + 1, folded_.data() + 1, middleBytes) == 0;
    };
    std::int32_t count = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Candidates are places whose first and last units both match, eight places at a time.
    const __m128i wantFirst = _mm_set1_epi16(short(first));
    const __m128i wantLast = _mm_set1_epi16(short(last));
    auto candidates = [&](qsizetype at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at + k - 1));
        return _mm_and_si128(_mm_cmpeq_epi16(a, wantFirst), _mm_cmpeq_epi16(b, wantLast));
    };
    while (i + 8 <= lastStart + 1) {
        // Long stretches without a candidate are passed 32 places per step.
        if (i + 32 <= lastStart + 1) {
            const __m128i any = _mm_or_si128(_mm_or_si128(candidates(i), candidates(i + 8)),
                                             _mm_or_si128(candidates(i + 16), candidates(i + 24)));
            if (_mm_movemask_epi8(any) == 0) {
                i += 32;
                continue;
            }
        }
        unsigned mask = unsigned(_mm_movemask_epi8(candidates(i)));
        qsizetype next = i + 8;
        while (mask != 0) {
            const qsizetype at = i + std::countr_zero(mask) / 2;
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the unit
            if (matches(at)) {
                if (++count == cap)
                    return count;
                // Occurrences do not overlap: go on after this one.
                next = at + k;
                break;
            }
        }
        i = next;
    }
#endif
    for (; i <= lastStart; ++i) {
        if (units[i] == first && matches(i)) {
            if (++count == cap)
                return count;
            i += k - 1;
        }
    }
    return count;
}

namespace {

// The longest keyword counted in the shared pass; longer ones are rare and scan on their own.
constexpr qsizetype LongestTogether = 64;
// The shared pass reads the folded text as bytes, this many places at a time, from a buffer
// small enough to stay in the nearest cache.
constexpr qsizetype NarrowChunk = 4096;
// What the reads of one chunk's places take beyond the chunk: a keyword's length, and a step.
constexpr qsizetype NarrowSpill = LongestTogether + 32;

// A unit as the shared pass sees it: one byte, the unit itself below 256. Units above share a
// byte value, so equal units always give equal bytes and every occurrence stays a candidate.
// Matches what the processor's saturating pack gives.
std::uint8_t NarrowUnit(char16_t u) {
    if (u < 0x100)
        return std::uint8_t(u);
    return u < 0x8000 ? 0xff : 0;
}

// Writes the units [from, from + count) of a text of n units one byte each (NarrowUnit), and
// zero bytes for places past the end.
void NarrowUnits(const char16_t* units, qsizetype n, qsizetype from, qsizetype count,
                 std::uint8_t* to) {
    const qsizetype have = std::max<qsizetype>(0, std::min(count, n - from));
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= have; i += 16) {
        const __m128i bytes = _mm_packus_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + from + i)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + from + i + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
    }
#endif
    for (; i < have; ++i)
        to[i] = NarrowUnit(units[from + i]);
    std::memset(to + have, 0, std::size_t(count - have));
}

// Thirty-two places of the narrow text, and the outcome of comparing them.
typedef std::uint8_t Places __attribute__((vector_size(32)));
typedef std::int8_t PlaceHits __attribute__((vector_size(32)));

// One keyword's state in the shared pass.
struct Lane {
    // The narrow forms of its first, second and last units, in every place; a keyword of one
    // unit has that unit as all three. Kept as bytes: code built for narrower vectors aligns
    // a vector member less strictly than the wide pass would assume.
    std::uint8_t first[sizeof(Places)];
    std::uint8_t second[sizeof(Places)];
    std::uint8_t last[sizeof(Places)];
    const char16_t* keyword; // folded
    qsizetype length;
    qsizetype next;      // where its next occurrence may start: occurrences do not overlap
    qsizetype lastStart; // the last place an occurrence fits
    std::int32_t count;
    std::size_t index; // into the counts
};

bool AnyHit(const PlaceHits& hits) {
    std::uint64_t words[4];
    std::memcpy(words, &hits, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) != 0;
}

// Counts every lane in the folded text of n units, writing each lane's count once it is
// known. Compiled for wide vectors too where the processor has them: the comparisons are
// written once, as portable vector operations.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void SharedPass(const char16_t* units, qsizetype n, std::vector<Lane>& lanes, std::int32_t cap,
                std::int32_t* counts) {
    alignas(32) std::uint8_t narrow[NarrowChunk + NarrowSpill];
    // Vectors go by reference here: the helpers are built for every processor, the pass
    // also for wide vectors.
    auto load = [&](qsizetype at, Places& places) {
        std::memcpy(&places, narrow + at, sizeof places);
    };
    // Where the keyword of lane may start among the 32 places from at, whose first units are
    // block and second units next.
    auto hits = [&](const Lane& lane, qsizetype at, const Places& block, const Places& next,
                    PlaceHits& out) {
        Places last;
        load(at + lane.length - 1, last);
        Places wantFirst;
        Places wantSecond;
        Places wantLast;
        std::memcpy(&wantFirst, lane.first, sizeof wantFirst);
        std::memcpy(&wantSecond, lane.second, sizeof wantSecond);
        std::memcpy(&wantLast, lane.last, sizeof wantLast);
        // A keyword of one unit has no second unit: its first is compared twice.
        const Places& second = lane.length > 1 ? next : block;
        out = PlaceHits((block == wantFirst) & (second == wantSecond) & (last == wantLast));
    };
    for (qsizetype chunk = 0; chunk < n && !lanes.empty(); chunk += NarrowChunk) {
        NarrowUnits(units, n, chunk, NarrowChunk + NarrowSpill, narrow);
        const qsizetype chunkEnd = std::min(NarrowChunk, n - chunk);
        // Candidates are places whose first, second and last units match in narrow form, 32
        // places per step for all keywords still short of the cap; most steps have none.
        for (qsizetype j = 0; j < chunkEnd && !lanes.empty(); j += 32) {
            Places block;
            Places next;
            load(j, block);
            load(j + 1, next);
            PlaceHits any = {};
            for (const Lane& lane : lanes) {
                PlaceHits laneHits;
                hits(lane, j, block, next, laneHits);
                any |= laneHits;
            }
            if (!AnyHit(any))
                continue;
            for (std::size_t l = 0; l < lanes.size();) {
                Lane& lane = lanes[l];
                std::uint64_t words[4];
                PlaceHits laneHits;
                hits(lane, j, block, next, laneHits);
                std::memcpy(words, &laneHits, sizeof words);
                bool done = false;
                for (int w = 0; w < 4 && !done; ++w) {
                    for (std::uint64_t word = words[w]; word != 0 && !done;
                         word &= ~(std::uint64_t(0xff) << (std::countr_zero(word) & ~7))) {
                        const qsizetype at = chunk + j + 8 * w + std::countr_zero(word) / 8;
                        if (at < lane.next)
                            continue;
                        if (at > lane.lastStart) {
                            done = true;
                        } else if (std::memcmp(units + at, lane.keyword,
                                               std::size_t(lane.length) * sizeof(char16_t)) == 0) {
                            lane.next = at + lane.length;
                            done = ++lane.count == cap;
                        }
                    }
                }
                if (done) {
                    counts[lane.index] = lane.count;
                    lane = lanes.back();
                    lanes.pop_back();
                } else {
                    ++l;
                }
            }
        }
    }
    for (const Lane& lane : lanes)
        counts[lane.index] = lane.count;
}

} // namespace

void KeywordCounter::CountFoldedTogether(QStringView folded,
                                         const std::vector<const KeywordCounter*>& counters,
                                         std::int32_t cap, std::int32_t* counts) {
    const qsizetype n = folded.size();
    std::vector<Lane> lanes;
    lanes.reserve(counters.size());
    for (std::size_t c = 0; c < counters.size(); ++c) {
        const KeywordCounter& counter = *counters[c];
        const std::vector<char16_t>& keyword = counter.folded_;
        const qsizetype k = qsizetype(keyword.size());
        if (cap <= 0 || counter.keyword_.isEmpty() || k > LongestTogether || k > n) {
            counts[c] = counter.countFolded(folded, cap);
            continue;
        }
        Lane& lane = lanes.emplace_back();
        std::memset(lane.first, NarrowUnit(keyword.front()), sizeof lane.first);
        std::memset(lane.second, NarrowUnit(keyword[k > 1 ? 1 : 0]), sizeof lane.second);
        std::memset(lane.last, NarrowUnit(keyword.back()), sizeof lane.last);
        lane.keyword = keyword.data();
        lane.length = k;
        lane.next = 0;
        lane.lastStart = n - k;
        lane.count = 0;
        lane.index = c;
    }
    if (!lanes.empty())
        SharedPass(reinterpret_cast<const char16_t*>(folded.data()), n, lanes, cap, counts);
}

} // namespace spindrel::text
