#pragma once

#include <QString>

#include <vector>

namespace spindrel::bench {

// The pages the text kernels are measured on.

// About `characters` characters of ordinary-looking HTML: nested markup, inline scripts with
// ">" and "<" comparisons, attributes in both quote styles, many anchors, and the keywords of
// BenchKeywords() at varied frequencies (some absent).
QString RealisticPage(qsizetype characters);

// `characters` ">" characters and nothing else.
QString GreaterThanPage(qsizetype characters);

// `characters` ">" characters followed by one tag: every ">" stands before the next "<", so
// tag stripping repeats the text up to its bound.
QString GreaterThanThenTagPage(qsizetype characters);

// `anchors` anchors, one after the other, alternating quote styles and link forms.
QString AnchorPage(int anchors);

// Ten keywords: some frequent in RealisticPage, some rare, some absent, one with non-ASCII
// letters.
std::vector<QString> BenchKeywords();

} // namespace spindrel::bench
