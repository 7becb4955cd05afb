#include "text/LinkExtraction.h"

#include "failure/Failure.h"
#include "text/LinkListWriter.h"
#include "text/LinkResolution.h"
#include "toolkit/EventPump.h"

#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>

namespace spindrel::text {

namespace {

// The position of a base URL's last "/" is kept in 16 bits.
constexpr qsizetype LastSlashLimit = 32767;

// True when an anchor's "<a href=" begins at s: the seven units after "<" folded to lower case.
bool IsAnchorAt(const char16_t* s) {
    return StartsWithAsciiNoCase(QStringView(s + 1, 7), u"a href=");
}

// The first "<a href=" at or after from, letter case ignored, or -1. Most "<" of a page open
// other tags, so 64 places at a time are turned into a mask of "<" followed by "a" or "A", and
// only those few places are compared in full.
qsizetype FindAnchor(QStringView text, qsizetype from) {
    const char16_t* s = text.utf16();
    const qsizetype last = text.size() - 8; // the last place an anchor can begin
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i a = _mm_set1_epi8('a');
    const __m128i fold = _mm_set1_epi8(0x20); // only "A" and "a" give "a" with this bit set
    // Units packed to bytes saturate to 0 or 0xff unless they are below 0x100, so no other
    // unit reads as "<", "a" or "A".
    for (; at + 64 <= last; at += 64) {
        std::uint64_t lts = 0;
        std::uint64_t as = 0;
        for (int j = 0; j < 4; ++j) {
            const __m128i bytes = _mm_packus_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 16 * j)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 16 * j + 8)));
            const auto bits = [&](__m128i hits) {
                return std::uint64_t(unsigned(_mm_movemask_epi8(hits))) << (16 * j);
            };
            lts |= bits(_mm_cmpeq_epi8(bytes, lt));
            as |= bits(_mm_cmpeq_epi8(_mm_or_si128(bytes, fold), a));
        }
        // A "<" in the last place pairs with the first unit of the next block.
        const std::uint64_t nextIsA = (s[at + 64] | 0x20) == u'a' ? std::uint64_t(1) << 63 : 0;
        for (std::uint64_t pairs = lts & ((as >> 1) | nextIsA); pairs != 0; pairs &= pairs - 1) {
            const qsizetype candidate = at + std::countr_zero(pairs);
            if (IsAnchorAt(s + candidate))
                return candidate;
        }
    }
#endif
    for (; at <= last; ++at) {
        if (s[at] == u'<' && IsAnchorAt(s + at))
            return at;
    }
    return -1;
}

// The first place at or after from holding unit a or unit b, or -1. Quotes mostly stand a few
// units away, so this is kept inline rather than handed to a library call.
qsizetype FindEither(QStringView text, qsizetype from, char16_t a, char16_t b) {
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; at + 8 <= size; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi16(block, wantA), _mm_cmpeq_epi16(block, wantB));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask != 0)
            return at + std::countr_zero(mask) / 2; // two mask bits per unit
    }
#endif
    for (; at < size; ++at) {
        if (s[at] == a || s[at] == b)
            return at;
    }
    return -1;
}

} // namespace

QString MakeBaseURL(const QString& pageURL) {
    const qsizetype lastSlash = pageURL.lastIndexOf(u'/') + 1; // 1-based, 0 for none
    if (lastSlash > LastSlashLimit)
        throw Failure(OverflowCode, QStringLiteral("Overflow"));
    // The second "/" of the scheme: a URL with nothing after "http://" or "https://" but a host
    // gets "/" appended.
    const qsizetype schemeEnd = StartsWithAsciiNoCase(pageURL, u"https://") ? 8 : 7;
    if (lastSlash > schemeEnd)
        return pageURL.left(lastSlash);
    return pageURL + u'/';
}

QString GetLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump) {
    return ListLinks(pageText, baseURL, pump).joined;
}

LinkList ListLinks(const QString& pageText, const QString& baseURL, ui::EventPump& pump) {
    LinkList links;
    if (pageText.isEmpty())
        return links;
    const QStringView text(pageText);
    LinkListWriter writer(links, baseURL, text.size());

    // Every find starts at or after the current anchor, so the scan only moves forward.
    for (qsizetype anchor = FindAnchor(text, 0); anchor >= 0;) {
        // The value is the first quoted text at or after the anchor, in either quote: the
        // nearer of the two quote characters opens it. Each find stops at the first hit and the
        // next begins behind it, so the page is read about once however its quotes fall.
        const qsizetype open = FindEither(text, anchor, u'"', u'\'');
        if (open < 0)
            break;
        const char16_t quote = text[open].unicode();
        const qsizetype close = FindEither(text, open + 1, quote, quote);
        if (close < 0)
            break;
        if (!writer.add(text.sliced(open + 1, close - open - 1)))
            break;
        anchor = FindAnchor(text, close);
        if (anchor < 0)
            break;
        pump.pumpEvents();
    }
    writer.finish();
    return links;
}

} // namespace spindrel::text
