/*
 * Generates the HTML texts and the keyword list that the text benchmarks work on. RealisticPage
 * appends nested blocks until the wanted length is reached, and the blocks draw their words,
 * anchors and scripts from one Random passed down by reference. Adding, dropping or reordering a
 * draw therefore changes all the text after it, and figures from before and after are no longer
 * for the same page. The seeds are constants, so equal arguments give equal pages.
 */
#include "bench/KernelPages.h"

#include <array>
#include <cstdint>

namespace spindrel::bench {

namespace {

// A small fixed-seed generator, so every run measures the same pages.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        // A linear congruential step; the unsigned arithmetic wraps modulo 2^64 by definition.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 31 bits, because the low bits of such a generator repeat after short
        // periods.
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // Gives 0 to n - 1; n must not be 0.
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state_;
};

// Filler for all words that are not woven in. "the" and "harbour" are also in BenchKeywords(), so
// those two are counted from here.
const std::array<const char16_t*, 24> Words{
    u"the",    u"of",     u"and",     u"river",   u"bridge", u"market",  u"garden", u"window",
    u"stone",  u"letter", u"morning", u"harbour", u"street", u"lantern", u"summer", u"field",
    u"people", u"season", u"evening", u"village", u"house",  u"paper",   u"winter", u"road"};

// Keywords woven into the text, with their odds per word (out of 1000).
struct Woven {
    const char16_t* word;
    std::uint32_t perMille;
};
// The odds add up to 37, which leaves 963 of 1000 words to the filler list.
const std::array<Woven, 5> WovenKeywords{
    {{u"Spindle", 20}, {u"crawler", 8}, {u"Müller", 3}, {u"relevance", 1}, {u"ENGINE", 5}}};

// One roll is held against the running sum of the odds: 0 to 19 gives Spindle, 20 to 27 crawler,
// 28 to 30 Müller, 31 relevance, 32 to 36 ENGINE, and from 37 on a second draw picks a filler
// word. Spaces go only between the words, so callers add those around them.
void AppendWords(QString& out, Random& random, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += u' ';
        const std::uint32_t roll = random.below(1000);
        std::uint32_t limit = 0;
        const char16_t* word = nullptr;
        for (const Woven& woven : WovenKeywords) {
            limit += woven.perMille;
            if (roll < limit) {
                word = woven.word;
                break;
            }
        }
        out += QString::fromUtf16(word ? word : Words[random.below(Words.size())]);
    }
}

// Picks one of four link forms with equal odds: root-relative, dot-segment with query and
// fragment, absolute, and relative in upper-case markup. With only 5000 page numbers, links repeat
// on a large page.
void AppendAnchor(QString& out, Random& random) {
    const std::uint32_t page = random.below(5000);
    switch (random.below(4)) {
    case 0:
        out += QStringLiteral("<a href=\"/section/%1.html\" class='nav'>").arg(page);
        break;
    case 1:
        out +=
            QStringLiteral("<a href='../archive/%1.html?from=top#main' title=\"more\">").arg(page);
        break;
    case 2:
        out += QStringLiteral("<a href=\"http://example.org/news/%1\">").arg(page);
        break;
    default:
        out += QStringLiteral("<A HREF=\"page%1.html\">").arg(page);
        break;
    }
    AppendWords(out, random, 1 + int(random.below(3)));
    out += QStringLiteral("</a>");
}

// Here "<" and ">" stand as operators and inside a string, not around tags, and "i<2" has no space
// after the "<".
void AppendScript(QString& out, Random& random) {
    out += QStringLiteral("<script type=\"text/javascript\">\n"
                          "  var limit = %1;\n"
                          "  for (var i = 0; i < limit; i++) {\n"
                          "    if (i > 3 && items[i] >= limit) { total += i; }\n"
                          "    else if (i<2) { note('x > y'); }\n"
                          "  }\n"
                          "</script>\n")
               .arg(random.below(100));
}

// Even depths open a div and odd ones a section; the last line repeats the test so that the
// closing tag matches.
void AppendBlock(QString& out, Random& random, int depth) {
    out += depth % 2 == 0 ? QStringLiteral("<div class=\"block\" id='b%1'>").arg(random.below(9999))
                          : QStringLiteral("<section class='part'>");
    const int items = 2 + int(random.below(4));
    for (int i = 0; i < items; ++i) {
        switch (random.below(6)) {
        case 0:
            // Blocks nest no deeper than depth 4. There a roll of 0 falls through to the list,
            // which ends the recursion.
            if (depth < 4) {
                AppendBlock(out, random, depth + 1);
                break;
            }
            [[fallthrough]];
        case 1:
            out += QStringLiteral("<ul>");
            // The length, 3 to 7 entries, is drawn once before the loop, ahead of the draws for
            // the anchors.
            for (int j = 0, n = 3 + int(random.below(5)); j < n; ++j) {
                out += QStringLiteral("<li>");
                AppendAnchor(out, random);
                out += QStringLiteral("</li>");
            }
            out += QStringLiteral("</ul>\n");
            break;
        case 2:
            AppendScript(out, random);
            break;
        default:
            out += QStringLiteral("<p>");
            AppendWords(out, random, 20 + int(random.below(40)));
            out += QStringLiteral(" <b>");
            AppendWords(out, random, 2);
            out += QStringLiteral("</b> ");
            AppendAnchor(out, random);
            out += u' ';
            AppendWords(out, random, 10 + int(random.below(20)));
            out += QStringLiteral(" <img src='pic.png' alt=\"a picture\"></p>\n");
            break;
        }
    }
    out += depth % 2 == 0 ? QStringLiteral("</div>\n") : QStringLiteral("</section>\n");
}

} // namespace

QString RealisticPage(qsizetype characters) {
    Random random(20240601);
    QString out;
    // The spare room is for the last block, which may run past the wanted length before the cut.
    out.reserve(characters + 4096);
    out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<title>Bench page</title>\n"
                          "<style>p > b { color: #333; }</style></head>\n<body>\n");
    while (out.size() < characters - 32)
        AppendBlock(out, random, 0);
    out += QStringLiteral("</body></html>\n");
    // Cuts off what the last block ran over, often the closing tags too. The loop stops at most 32
    // characters short and the ending adds 15, so the page can also end up to 17 characters short.
    out.truncate(characters);
    return out;
}

QString GreaterThanPage(qsizetype characters) {
    return QString(characters, u'>');
}

QString GreaterThanThenTagPage(qsizetype characters) {
    // The tag makes the result 14 characters longer than the number asked for.
    return QString(characters, u'>') + QStringLiteral("<b>Spindle</b>");
}

QString AnchorPage(int anchors) {
    Random random(7);
    QString out;
    // Enough to avoid regrowth: with a six-digit number the longer form takes 31 characters.
    out.reserve(qsizetype(anchors) * 40);
    for (int i = 0; i < anchors; ++i) {
        if (i % 2 == 0)
            out += QStringLiteral("<a href=\"p%1.html\">x</a>\n").arg(random.below(1000000));
        else
            out += QStringLiteral("<a href='/d/%1.html'>y</a>\n").arg(random.below(1000000));
    }
    return out;
}

// "spindle", "MÜLLER" and "engine" differ in case from the woven words, so only a search that
// ignores case, also beyond ASCII, finds those. "zeppelin", "quixotic" and "absentword" occur in
// none of the pages.
std::vector<QString> BenchKeywords() {
    return {QStringLiteral("spindle"),   QStringLiteral("the"),      QStringLiteral("crawler"),
            QStringLiteral("MÜLLER"),    QStringLiteral("engine"),   QStringLiteral("relevance"),
            QStringLiteral("zeppelin"),  QStringLiteral("quixotic"), QStringLiteral("harbour"),
            QStringLiteral("absentword")};
}

} // namespace spindrel::bench
