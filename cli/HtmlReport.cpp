/*
 * Builds a report on a search as one self-contained HTML page. WriteHtmlReport sends the head and
 * three cards (keywords, summary, histogram) to the output in one piece, then writePages adds the
 * table row by row, so the rows are never gathered in one string. The helpers return finished
 * HTML, so text from pages, URLs and keywords has to pass through HtmlEscaped or hrefOf exactly
 * once, at the place where it is inserted. The reader is queried several times along the way, and
 * its keywords shape both the table's head and its rows.
 */
#include "cli/HtmlReport.h"

#include "search/VisitReasons.h"
#include "text/DirectionMarks.h"
#include "text/UrlParts.h"

#include <QSet>

#include <algorithm>

namespace spindrel::cli {

namespace {

// Goes into the style element unescaped, so it must not hold a closing style tag. It can name only
// fonts that are installed: the page's Content-Security-Policy blocks anything that would have to
// be loaded.
constexpr const char* Style = R"(
:root { --ink: #1f2430; --muted: #667085; --line: #e4e7ec; --paper: #ffffff;
        --back: #f5f6f8; --accent: #3b6fd8; --accent-soft: #dbe6fb; --warn: #c2410c; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--back); color: var(--ink);
       font: 14px/1.45 "DejaVu Sans", "Segoe UI", Helvetica, Arial, sans-serif; }
header { background: #202a44; color: #fff; padding: 18px 28px; }
header h1 { margin: 0; font-size: 20px; font-weight: 600; }
header p { margin: 4px 0 0; color: #c7cede; font-size: 13px; }
main { padding: 20px 28px 40px; max-width: 1280px; }
.cards { display: flex; flex-wrap: wrap; gap: 16px; margin-bottom: 20px; }
.card { background: var(--paper); border: 1px solid var(--line); border-radius: 8px;
        padding: 14px 16px; flex: 1 1 260px; min-width: 240px; }
.card h2 { margin: 0 0 10px; font-size: 13px; text-transform: uppercase; letter-spacing: .04em;
           color: var(--muted); font-weight: 600; }
.card table { border-collapse: collapse; width: 100%; }
.card td { padding: 3px 0; vertical-align: top; }
.card td.n { text-align: right; font-variant-numeric: tabular-nums; padding-left: 12px; }
.big { font-size: 26px; font-weight: 600; }
.warn { color: var(--warn); }
.hist { display: flex; align-items: flex-end; gap: 3px; height: 120px;
        border-bottom: 1px solid var(--line); }
.hist div { flex: 1; background: var(--accent); border-radius: 2px 2px 0 0; min-height: 1px; }
.hist div.zero { background: var(--line); }
.hist-axis { display: flex; gap: 3px; font-size: 10px; color: var(--muted); }
.hist-axis span { flex: 1; text-align: center; }
table.pages { border-collapse: collapse; width: 100%; background: var(--paper);
              border: 1px solid var(--line); border-radius: 8px; }
table.pages th { position: sticky; top: 0; background: #eef1f6; text-align: left;
                 font-size: 12px; color: var(--muted); font-weight: 600; padding: 8px 10px;
                 border-bottom: 1px solid var(--line); white-space: nowrap; }
table.pages td { padding: 6px 10px; border-bottom: 1px solid var(--line); vertical-align: top; }
table.pages tbody tr:nth-child(even) { background: #fafbfc; }
td.rank { color: var(--muted); text-align: right; font-variant-numeric: tabular-nums;
          width: 3em; }
td.rel { width: 150px; white-space: nowrap; }
.bar { display: inline-block; vertical-align: middle; height: 10px; width: 100px;
       background: var(--accent-soft); border-radius: 5px; overflow: hidden; margin-right: 6px; }
.bar span { display: block; height: 100%; background: var(--accent); }
.rel b { font-variant-numeric: tabular-nums; }
td.page { max-width: 640px; }
td.page .title { font-weight: 600; }
td.page a { color: var(--accent); text-decoration: none; }
td.page .url { color: var(--muted); font-size: 12px; overflow: hidden; text-overflow: ellipsis;
               white-space: nowrap; max-width: 620px; }
td.count, th.count { text-align: center; font-variant-numeric: tabular-nums; width: 5em; }
td.count.none { color: var(--line); }
.empty { color: var(--muted); padding: 20px; }
)";

// Decides whether pageRow makes a link. A URL with another scheme, such as file: or javascript:,
// is shown as plain text, so a click on it does nothing.
bool isWebUrl(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// url as an href: a mark that turns the direction of text is percent-encoded, as a browser
// would send it, so that the link leads where the stored URL does and the page holds no such
// mark anywhere.
QString hrefOf(const QString& url) {
    // Encoding comes before HtmlEscaped, which would replace the mark with U+FFFD and so change
    // where the link leads. If U+202E counts as such a mark, for instance, its UTF-8 bytes E2 80
    // AE become %E2%80%AE. Percent signs already in the URL are left alone, so nothing is encoded
    // twice.
    QString href;
    href.reserve(url.size());
    for (const QChar c : url) {
        if (text::TurnsTextDirection(c.unicode()))
            href += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
        else
            href += c;
    }
    return HtmlEscaped(href);
}

QString number(qint64 value) {
    return QString::number(value);
}

QString keywordsCard(const std::vector<search::Keyword>& keywords) {
    QString html = QStringLiteral("<div class=\"card\"><h2>Keywords</h2><table>");
    for (const search::Keyword& keyword : keywords)
        html += QStringLiteral("<tr><td>") + HtmlEscaped(keyword.text) +
                QStringLiteral("</td><td class=\"n\">priority ") + number(keyword.importance) +
                QStringLiteral("</td></tr>");
    return html + QStringLiteral("</table></div>");
}

QString summaryCard(search::ReportReader& report) {
    const std::vector<store::OutcomeCount> outcomes = report.visitOutcomes();
    qint64 visits = 0;
    for (const store::OutcomeCount& outcome : outcomes)
        visits += outcome.count;
    // Whatever CountFailedVisits does not count as failed is shown as scored: 120 visits with 15
    // failed give 105.
    const search::FailedVisits failed = search::CountFailedVisits(outcomes);
    // A set, so a host visited many times counts once. It stores the strings that toString makes,
    // so it does not depend on what hostOf returned staying valid for the next URL.
    QSet<QString> hosts;
    text::WebHostReader hostReader;
    report.forEachVisitUrl(
        [&](const QString& url) { hosts.insert(hostReader.hostOf(url).toString()); });
    QString html = QStringLiteral("<div class=\"card\"><h2>Summary</h2>");
    // Without visit records the totals and hosts above say nothing about the crawl, so a sentence
    // stands in for the table. The line on listed pages below is written in both cases.
    if (!report.hasRecords()) {
        html += QStringLiteral("<p>This search was crawled before visits were recorded: only "
                               "the relevance of its pages is known.</p>");
    } else {
        html += QStringLiteral("<div class=\"big\">") + number(visits) +
                QStringLiteral(" pages visited</div><table>") +
                QStringLiteral("<tr><td>scored</td><td class=\"n\">") +
                number(visits - failed.count) + QStringLiteral("</td></tr><tr><td") +
                (failed.count > 0 ? QStringLiteral(" class=\"warn\"") : QString()) +
                QStringLiteral(">failed</td><td class=\"n\">") + number(failed.count) +
                QStringLiteral("</td></tr>");
        for (const auto& [label, count] : failed.byReason)
            html += QStringLiteral("<tr><td>&#160;&#160;") + HtmlEscaped(label) +
                    QStringLiteral("</td><td class=\"n\">") + number(count) +
                    QStringLiteral("</td></tr>");
        html += QStringLiteral("<tr><td>hosts</td><td class=\"n\">") + number(hosts.size()) +
                QStringLiteral("</td></tr></table>");
    }
    html += QStringLiteral("<p>") + number(report.listed()) + QStringLiteral(" pages listed of ") +
            number(report.relevantLinks()) + QStringLiteral(" with a relevance above 0.</p></div>");
    return html;
}

// The scored pages by relevance, 1 to 20, with those of relevance 0 or less told apart in a
// line (they would dwarf the rest); a relevance beyond 20 (from priorities outside 1 to 10) is
// counted at the end. From the visit records, or the links in a file without them.
QString histogramCard(search::ReportReader& report) {
    constexpr int Top = 20;
    // One element more than Top, so that a relevance is its own index; element 0 stays unused.
    // Values of 0 or less go to none, which also keeps a negative one from being used as an index.
    // Three pages of relevance 27 are added to counts[20].
    std::vector<qint64> counts(Top + 1, 0);
    qint64 none = 0;
    for (const store::RelevanceCount& group : report.relevanceCounts()) {
        if (group.relevance <= 0)
            none += group.count;
        else
            counts[std::size_t(std::min<qlonglong>(group.relevance, Top))] += group.count;
    }
    // At least 1, so that the heights below can be divided by it when no page scored above 0.
    const qint64 highest = std::max<qint64>(1, *std::max_element(counts.begin(), counts.end()));
    QString html = QStringLiteral("<div class=\"card\"><h2>Relevance of the pages scored</h2>"
                                  "<div class=\"hist\">");
    for (int r = 1; r <= Top; ++r) {
        const qint64 count = counts[std::size_t(r)];
        // A share of the highest bar, not of all pages: with 8 pages in the highest bar, a count
        // of 5 gives 62.5 percent.
        const double height = 100.0 * double(count) / double(highest);
        // Each arg fills the lowest marker left, so the calls must follow the order of the
        // numbers. The percent sign after %2 is the CSS unit and stays. The height is written with
        // a decimal point in every locale, as CSS needs.
        html += QStringLiteral("<div%1 style=\"height:%2%\" title=\"relevance %3: %4 pages\">"
                               "</div>")
                    .arg(count == 0 ? QStringLiteral(" class=\"zero\"") : QString())
                    .arg(height, 0, 'f', 1)
                    .arg(r)
                    .arg(count);
    }
    html += QStringLiteral("</div><div class=\"hist-axis\">");
    // Labels stand under 1, 5, 10, 15 and 20. The other spans are empty but still written, since
    // each takes an equal share of the width and so keeps the labels under their bars.
    for (int r = 1; r <= Top; ++r)
        html += QStringLiteral("<span>") + (r == 1 || r % 5 == 0 ? number(r) : QString()) +
                QStringLiteral("</span>");
    html += QStringLiteral("</div><p>The highest bar: ") + number(highest) +
            QStringLiteral(" pages. ") + number(none) +
            QStringLiteral(" pages scored 0 (no keyword, or too few to count).</p>");
    return html + QStringLiteral("</div>");
}

// Leaves the table and its body open; writePages closes them after the last row. The keyword
// columns come in the order of the list, which the cells of pageRow have to match.
QString pagesHead(const std::vector<search::Keyword>& keywords) {
    QString html = QStringLiteral("<table class=\"pages\"><thead><tr><th>#</th>"
                                  "<th>Relevance</th><th>Page</th>");
    for (const search::Keyword& keyword : keywords)
        html += QStringLiteral("<th class=\"count\">") + HtmlEscaped(keyword.text) +
                QStringLiteral("</th>");
    return html + QStringLiteral("</tr></thead><tbody>");
}

QString pageRow(const store::ReportLine& page, qint64 rank, qlonglong scale,
                const std::vector<search::Keyword>& keywords) {
    const QString& url = page.url;
    // The title is used only when the page has a visit record; otherwise, or when it is empty, the
    // URL takes its place.
    const QString title = page.recorded ? page.title : QString();
    // The caller passes a scale of at least 20, so this never divides by zero. On that scale a
    // relevance of 7 gives a bar of 35.0 percent.
    const double width = 100.0 * double(page.relevance) / double(scale);
    // Here arg works only on the literal it is called on. Titles and URLs are joined with +
    // instead, because a URL may hold sequences such as %20 that a later arg would take for
    // markers.
    QString html = QStringLiteral("<tr><td class=\"rank\">") + number(rank) +
                   QStringLiteral("</td><td class=\"rel\"><span class=\"bar\"><span "
                                  "style=\"width:%1%\"></span></span><b>")
                       .arg(std::clamp(width, 0.0, 100.0), 0, 'f', 1) +
                   number(page.relevance) + QStringLiteral("</b></td><td class=\"page\">");
    // Isolated, and in the direction of its own first letters, so that a title written right
    // to left reads as written and cannot turn the text around it.
    const QString shownTitle = HtmlEscaped(title.isEmpty() ? url : title);
    if (isWebUrl(url))
        html += QStringLiteral("<a class=\"title\" dir=\"auto\" href=\"") + hrefOf(url) +
                QStringLiteral("\">") + shownTitle + QStringLiteral("</a>");
    else
        html += QStringLiteral("<span class=\"title\" dir=\"auto\">") + shownTitle +
                QStringLiteral("</span>");
    // The URL is always shown below the title, so a reader can compare the two. A mark that turns
    // the direction of text appears here as U+FFFD, while the link keeps it percent-encoded.
    html +=
        QStringLiteral("<div class=\"url\">") + HtmlEscaped(url) + QStringLiteral("</div></td>");
    // A count of 0 is shown as a faint 0, a negative one as a dash. The cells line up with the
    // head only while CountsFor returns one count for each keyword, in the list's order.
    for (const std::int32_t count : CountsFor(page, keywords))
        html += count > 0 ? QStringLiteral("<td class=\"count\">") + number(count) +
                                QStringLiteral("</td>")
                : count == 0 ? QStringLiteral("<td class=\"count none\">0</td>")
                             : QStringLiteral("<td class=\"count none\">&#8211;</td>");
    return html + QStringLiteral("</tr>\n");
}

// The pages, highest first, each row written as it is read.
void writePages(search::ReportReader& report, ReportOutput& out) {
    // Returns before the table is opened, so an empty report has a sentence in place of a head
    // without rows.
    if (report.listed() == 0) {
        out.add(QStringLiteral("<p class=\"empty\">No page has a relevance above 0.</p>"));
        return;
    }
    // Bars on the scale of relevance, 0 to 20, unless a page lies beyond it.
    const qlonglong scale = std::max<qlonglong>(20, report.highestListed());
    out.add(pagesHead(report.keywords()));
    qint64 rank = 0;
    // The rank is simply the position in which the reader hands over the page. Pages of equal
    // relevance therefore get different ranks.
    report.forEachPage([&](const store::ReportLine& page) {
        out.add(pageRow(page, ++rank, scale, report.keywords()));
    });
    out.add(QStringLiteral("</tbody></table>"));
}

} // namespace

// Fits both element text and quoted attributes, since both kinds of quote are escaped. The text is
// read once, so the ampersands of the entities written are not escaped again; a second call on the
// result would escape them. Characters outside the basic plane pass through as their two halves,
// in order.
QString HtmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        case u'\r':
            // Kept as a carriage return, which a reader would take for a line end.
            out += QStringLiteral("&#13;");
            break;
        // Tab and line feed are kept as they are; 0x7f is named separately because it lies above
        // the range below 0x20.
        default:
            // Other control characters have no place in a page, and a mark that turns the
            // direction of text would make it read as other text: shown as the replacement
            // mark, as on a terminal.
            out += (c.unicode() < 0x20 && c != u'\t' && c != u'\n') || c.unicode() == 0x7f ||
                           text::TurnsTextDirection(c.unicode())
                       ? QChar(0xFFFD)
                       : c;
        }
    }
    return out;
}

void WriteHtmlReport(search::ReportReader& report, const QString& searchName, ReportOutput& out) {
    // The policy forbids scripts, images and everything else loaded from elsewhere. It has to
    // allow inline styles, because the style element and the style attributes that size the bars
    // depend on them. An image or a script added to the report would not work without a change
    // here.
    out.add(QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/>"
                           "<meta name=\"viewport\" content=\"width=device-width, "
                           "initial-scale=1\"/>"
                           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                           "'none'; style-src 'unsafe-inline'\"/>"
                           "<title>Spindrel report: ") +
            HtmlEscaped(searchName) + QStringLiteral("</title><style>") + QString::fromUtf8(Style) +
            QStringLiteral("</style></head>\n<body><header><h1>Spindrel report: ") +
            HtmlEscaped(searchName) +
            QStringLiteral("</h1><p>Pages ranked by keyword relevance, "
                           "highest first</p></header><main>"
                           "<section class=\"cards\">") +
            keywordsCard(report.keywords()) + summaryCard(report) + histogramCard(report) +
            QStringLiteral("</section>\n"));
    // Comes after the cards are complete and sent, since it writes to the output itself instead of
    // returning a string. The main element opened above is closed only after it.
    writePages(report, out);
    out.add(QStringLiteral("</main></body></html>\n"));
}

} // namespace spindrel::cli
