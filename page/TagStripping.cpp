#include "page/TagStripping.h"

#include "page/KeywordCounter.h"

#include <QStringView>

#include <algorithm>

namespace spindrel::page {

namespace {

// The cap on a keyword's count.
constexpr std::int32_t KeywordCap = 10;

// Room for repeated text beyond the text itself. Each stray ">" repeats the text from it to the
// next "<", so a page's repeats grow with the number of stray ">" times their distance to the
// next tag: a run of n ">" before a "<" repeats about n * n / 2 characters. Three times the
// page's length plus 4 Mi characters (8 MiB) keeps every repeat of ordinary pages, small pages
// with long inline scripts full of comparisons included, while the worst page costs at most
// four times its own size plus that constant. Past the bound only repeats are left out: all the
// page's text is still kept once and counted.
constexpr qsizetype RepeatFactor = 3;
constexpr qsizetype RepeatSlack = qsizetype(1) << 22;

qsizetype RepeatBudget(qsizetype textLength) {
    return RepeatFactor * textLength + RepeatSlack;
}

} // namespace

qsizetype StrippedTextLimit(qsizetype textLength) {
    return textLength + RepeatBudget(textLength);
}

QString StripTags(QString text) {
    const QStringView s(text);
    const qsizetype n = s.size();
    qsizetype lt = s.indexOf(u'<');
    if (lt < 0)
        return text;

    // One pass over the text. `start` is where the remaining text begins; every find looks
    // forward from a position, so each character is scanned a bounded number of times and only
    // the kept pieces are copied, straight into the result.
    QString r;
    r.reserve(n);
    qsizetype budget = RepeatBudget(n);
    qsizetype start = 0;
    for (;;) {
        // The text before the "<" is kept.
        r.append(s.data() + start, lt - start);
        // A ">" before that "<" ends the tag early: the text after it, up to the same "<",
        // is the remaining text again and is kept a second time.
        qsizetype gt = s.indexOf(u'>', start);
        while (gt >= 0 && gt < lt) {
            const qsizetype repeat = std::min(lt - gt - 1, budget);
            r.append(s.data() + gt + 1, repeat);
            budget -= repeat;
            gt = s.indexOf(u'>', gt + 1);
        }
        // Without a ">" after the "<", the "<" and all after it are dropped.
        if (gt < 0)
            return r;
        start = gt + 1;
        lt = s.indexOf(u'<', start);
        if (lt < 0) {
            r.append(s.data() + start, n - start);
            return r;
        }
    }
}

std::int32_t SearchForKW(const QString& pageText, const QString& keyword) {
    const QString stripped = StripTags(pageText);
    return KeywordCounter(keyword).count(stripped, KeywordCap);
}

std::vector<std::int32_t> CountKeywords(const QString& pageText,
                                        const std::vector<QString>& keywords) {
    const QString stripped = StripTags(pageText);
    // The stripped text is folded once; each keyword is then an exact search in it.
    std::vector<char16_t> folded;
    KeywordCounter::FoldText(stripped, folded);
    std::vector<std::int32_t> counts;
    counts.reserve(keywords.size());
    for (const QString& keyword : keywords)
        counts.push_back(KeywordCounter(keyword).countFolded(stripped, folded, KeywordCap));
    return counts;
}

} // namespace spindrel::page
