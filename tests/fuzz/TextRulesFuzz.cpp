// Tag stripping and keyword counting on arbitrary page text and keywords. The input's text
// (FuzzSupport.h) is the page, then up to eight keywords, separated by U+001F; the first byte
// also sets the cap given to the counters directly.
//
// Checked: the stripped text follows the stripping rules, written here the plain way, and stays
// within its bound; the counts of all keywords at once equal SearchForKW of each on its own and
// a plain count with Qt's case-insensitive find; every way of counting (plain text, folded text,
// all keywords together) gives that count; and the kernels keep their time limits.
#include "bench/KernelPages.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/KernelLimits.h"
#include "text/KeywordCounter.h"
#include "text/TagStripping.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace spindrel;
using namespace spindrel::fuzz;

namespace {

constexpr std::int32_t KeywordCap = 10;
constexpr qsizetype RepeatSlack = qsizetype(1) << 22;

// The stripping rules step by step: from the text left after the last ">", keep what stands
// before the next "<", and go on after the first ">" of that remaining text. A ">" before the
// "<" makes the text between them remain, and so be kept, again; these repeats are kept while
// their total stays within the page's length plus 4 Mi characters.
QString ReferenceStrip(const QString& text) {
    qsizetype lt = text.indexOf(u'<');
    if (lt < 0)
        return text;
    QString result;
    qsizetype start = 0;
    qsizetype kept = 0; // the text before kept is kept once already
    qsizetype budget = text.size() + RepeatSlack;
    for (;;) {
        qsizetype length = lt - start;
        if (start < kept) {
            length = std::min(length, budget);
            budget -= length;
        }
        result += QStringView(text).sliced(start, length);
        kept = std::max(kept, lt);
        const qsizetype gt = text.indexOf(u'>', start);
        if (gt < 0)
            return result;
        start = gt + 1;
        // A ">" before the "<" leaves that same "<" as the next one.
        if (gt > lt)
            lt = text.indexOf(u'<', start);
        if (lt < 0)
            return result.append(QStringView(text).sliced(start));
    }
}

// Non-overlapping occurrences from left to right, found with Qt's case-insensitive search.
std::int32_t ReferenceCount(QStringView text, const QString& keyword, std::int32_t cap) {
    if (cap <= 0)
        return 0;
    if (keyword.isEmpty())
        return text.isEmpty() ? 0 : cap;
    std::int32_t count = 0;
    qsizetype from = 0;
    while (count < cap) {
        const qsizetype at = text.sliced(from).indexOf(keyword, 0, Qt::CaseInsensitive);
        if (at < 0)
            break;
        ++count;
        from += at + keyword.size();
    }
    return count;
}

QString Folded(const QString& text) {
    const char16_t* fold = text::KeywordCounter::FoldTable();
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = QChar(fold[text[i].unicode()]);
    return folded;
}

void CheckStripping(const QString& page, const QString& stripped) {
    Check(stripped.size() <= text::StrippedTextLimit(page.size()), [&] {
        return QStringLiteral("StripTags gave %1 characters for %2; the bound is %3")
            .arg(stripped.size())
            .arg(page.size())
            .arg(text::StrippedTextLimit(page.size()));
    });
    const QString expected = ReferenceStrip(page);
    Check(stripped == expected, [&] {
        return QStringLiteral("StripTags(\"%1\") gave \"%2\", the rules \"%3\"")
            .arg(Shown(page), Shown(stripped), Shown(expected));
    });
}

void CheckCounts(const QString& page, const QString& stripped, const std::vector<QString>& keywords,
                 std::int32_t cap) {
    const std::vector<std::int32_t> together = text::CountKeywords(page, keywords);
    Check(together.size() == keywords.size(),
          [&] { return QStringLiteral("CountKeywords lost keywords"); });
    const QString folded = Folded(stripped);
    std::vector<text::KeywordCounter> counters(keywords.begin(), keywords.end());
    std::vector<const text::KeywordCounter*> foldable;
    std::vector<std::int32_t> foldableExpected;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        const QString& keyword = keywords[i];
        const std::int32_t expected = ReferenceCount(stripped, keyword, KeywordCap);
        const std::int32_t alone = text::SearchForKW(page, keyword);
        Check(together[i] == expected && alone == expected, [&] {
            return QStringLiteral("keyword \"%1\" in \"%2\": counted %3 with the others, %4 alone, "
                                  "%5 by Qt's find")
                .arg(Shown(keyword), Shown(page), QString::number(together[i]),
                     QString::number(alone), QString::number(expected));
        });

        const text::KeywordCounter& counter = counters[i];
        const std::int32_t expectedAtCap = ReferenceCount(stripped, keyword, cap);
        const std::int32_t plain = counter.count(stripped, cap);
        Check(plain == expectedAtCap, [&] {
            return QStringLiteral("KeywordCounter(\"%1\").count(\"%2\", %3) gave %4, Qt's find %5")
                .arg(Shown(keyword), Shown(stripped), QString::number(cap), QString::number(plain),
                     QString::number(expectedAtCap));
        });
        if (counter.needsPlainText())
            continue;
        const std::int32_t inFolded = counter.countFolded(folded, cap);
        Check(inFolded == expectedAtCap, [&] {
            return QStringLiteral("KeywordCounter(\"%1\").countFolded of \"%2\" at cap %3 gave %4, "
                                  "Qt's find %5")
                .arg(Shown(keyword), Shown(stripped), QString::number(cap),
                     QString::number(inFolded), QString::number(expectedAtCap));
        });
        foldable.push_back(&counter);
        foldableExpected.push_back(expectedAtCap);
    }
    std::vector<std::int32_t> shared(foldable.size(), -1);
    text::KeywordCounter::CountFoldedTogether(folded, foldable, cap, shared.data());
    Check(shared == foldableExpected, [&] {
        return QStringLiteral("CountFoldedTogether at cap %1 differs from counting each keyword of "
                              "\"%2\" alone")
            .arg(cap)
            .arg(Shown(page));
    });
}

const KernelLimit& StripLimit() {
    static const KernelLimit limit("StripTags", [](const QString& page) { text::StripTags(page); });
    return limit;
}

const KernelLimit& ScoreLimit() {
    static const std::vector<QString> keywords = bench::BenchKeywords();
    static const KernelLimit limit(
        "CountKeywords", [](const QString& page) { text::CountKeywords(page, keywords); });
    return limit;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StripLimit();
    ScoreLimit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = BytesOf(data, size);
    constexpr qsizetype MostKeywords = 8;
    std::vector<QString> fields = Fields(TextOf(bytes), MostKeywords + 1);
    const QString page = fields.front();
    const std::vector<QString> keywords(fields.begin() + 1, fields.end());
    const std::int32_t cap =
        bytes.empty() ? KeywordCap : (static_cast<unsigned char>(bytes[0]) >> 1) % 16;

    // Stripping and counting read the page and write or read the stripped text, which the
    // repeats of stray ">" may make longer than the page (up to its bound): their limits are
    // taken for the longer of the two.
    const auto strip = [&](const QString& text) {
        return StripLimit().timedByResult(
            [&] { return text::StripTags(text); },
            [&](const QString& stripped) { return std::max(text.size(), stripped.size()); });
    };
    const auto count = [&](const QString& text, qsizetype strippedSize) {
        ScoreLimit().timed(std::max(text.size(), strippedSize),
                           [&] { return text::CountKeywords(text, keywords); });
    };

    const QString stripped = strip(page);
    CheckStripping(page, stripped);
    count(page, stripped.size());
    CheckCounts(page, stripped, keywords, cap);

    if (IsSampled(bytes)) {
        const QString large = Repeated(page, SampledUnits);
        const QString largeStripped = strip(large);
        Check(largeStripped.size() <= text::StrippedTextLimit(large.size()),
              [&] { return QStringLiteral("StripTags of a large page passed its bound"); });
        count(large, largeStripped.size());
    }
    return 0;
}
