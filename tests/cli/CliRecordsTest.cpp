// What the command line makes of the visit records: the failed visits and their reasons, retry
// and the run that fetches them again, the report's order and top pages, and every format
// parsed back with outside text kept inert.
#include "tests/cli/CliProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SearchFile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <ostream>
#include <set>

namespace spindrel::test {
namespace {

// Makes an SQL string literal by doubling each quote inside, so it's becomes 'it''s'. The copy is
// needed because replace changes the string it is called on.
QString sqlText(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Adds the table a run makes and one scored record per link, with title and counts.
void addRecords(const QString& file, const std::vector<std::pair<QString, QString>>& titles,
                const QString& counts) {
    execSql(file,
            QStringLiteral("CREATE TABLE visits (URL TEXT NOT NULL, visited TEXT NOT "
                           "NULL, final_url TEXT NOT NULL, status INTEGER NOT NULL, content_type "
                           "TEXT NOT NULL, bytes INTEGER NOT NULL, milliseconds INTEGER NOT NULL, "
                           "outcome TEXT NOT NULL, detail TEXT NOT NULL, title TEXT NOT NULL, "
                           "relevance INTEGER, counts TEXT NOT NULL)"));
    // The URL fills both URL and final_url through the repeated %1. All three values go in with
    // one arg call, so a title or URL that itself holds something like %2 is not filled in again.
    // Every record gets relevance 4, whatever its link holds.
    for (const auto& [url, title] : titles)
        execSql(file, QStringLiteral("INSERT INTO visits VALUES (%1, '2024-05-01 10:00:00', %1, "
                                     "200, 'text/html', 10, 1, 'scored', '', %2, 4, %3)")
                          .arg(sqlText(url), sqlText(title), sqlText(counts)));
}

class CliRecords : public ::testing::Test {
protected:
    // Must stay declared before file, whose initial value is made from its path. The folder is
    // removed with the fixture unless a test turns that off.
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/s.mdb");

    // Uses the value file has at the time of the call, so a test may point it at another search
    // between two reports.
    CliResult report(QStringList options) {
        return runCli(QStringList{QStringLiteral("report"), file} + options);
    }
};

// Outside text of every kind: what a spreadsheet runs as a formula, markup, quotes, line
// breaks inside a URL.
const std::vector<std::pair<QString, QString>> Hostile{
    {QStringLiteral("http://127.0.0.1:9/a.html"), QStringLiteral("=HYPERLINK(\"http://x\")")},
    {QStringLiteral("http://127.0.0.1:9/b,\"c\".html"),
     QStringLiteral("<script>alert('x')</script> & <b onclick=\"y\">bold</b>")},
    {QStringLiteral("http://127.0.0.1:9/c\r\nd.html"), QStringLiteral("+1 then\ttab")},
    {QStringLiteral("javascript:alert(1)"), QStringLiteral("@SUM(A1)")},
    {QStringLiteral("http://127.0.0.1:9/e.html"), QStringLiteral("-2")},
    {QStringLiteral("http://127.0.0.1:9/f.html"), QStringLiteral("\tlead")},
    {QStringLiteral("http://127.0.0.1:9/g.html"), QStringLiteral("\rcr")},
};

// Stores one visited link and one record for each entry of Hostile. All have relevance 4, so
// nothing but their stored order can rank them, and the tests match output to Hostile by index.
class CliRecordedReport : public CliRecords {
protected:
    void SetUp() override {
        std::vector<LinkRow> links;
        for (const auto& [url, title] : Hostile)
            links.push_back({url, false, 4, "2024-05-01 10:00:00"});
        // The second keyword begins with an equals sign so that column headings, and not just
        // titles, are tried as formulas.
        makeSearchFile(file, links, {{QStringLiteral("cat"), 5}, {QStringLiteral("=dog"), 7}});
        addRecords(file, Hostile,
                   QStringLiteral("[{\"keyword\":\"cat\",\"count\":3},"
                                  "{\"keyword\":\"=dog\",\"count\":10}]"));
    }
};

TEST_F(CliRecordedReport, CsvKeepsItsColumnsAddsTitleAndCountsAndGuardsFormulas) {
    const CliResult csv = report({QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(csv.exitCode, 0) << testing::PrintToString(csv);
    const std::vector<QStringList> records = parseCsv(QString::fromUtf8(csv.out));
    // One record more than there are pages, for the headings. The URL with a CR LF inside must
    // therefore stay within one quoted field, or the count would be higher.
    ASSERT_EQ(records.size(), Hostile.size() + 1);
    EXPECT_EQ(records[0], (QStringList{"url", "relevance", "searched", "title", "cat", "'=dog"}));
    // Takes off one leading quote. No title in Hostile begins with a quote of its own, so whatever
    // is taken off was added by the report.
    const auto unguarded = [](const QString& cell) {
        return cell.startsWith(u'\'') ? cell.mid(1) : cell;
    };
    for (std::size_t i = 1; i < records.size(); ++i) {
        const QStringList& row = records[i];
        // Fatal, because the checks below index up to the sixth cell.
        ASSERT_EQ(row.size(), 6) << row.join(u'|').toStdString();
        EXPECT_EQ(row[0], Hostile[i - 1].first);
        EXPECT_EQ(row[1], QStringLiteral("4"));
        EXPECT_EQ(row[2], QStringLiteral("2024-05-01 10:00:00"));
        EXPECT_EQ(unguarded(row[3]), Hostile[i - 1].second);
        // A cell a spreadsheet would run begins with the quote; no other does.
        static const QString Triggers = QStringLiteral("=+-@\t\r");
        // Checks both directions: six of the seven titles begin with a trigger and need the quote,
        // and the one beginning with <script> must come without it. front() needs every title in
        // Hostile to be non-empty.
        EXPECT_EQ(row[3].startsWith(u'\''), Triggers.contains(Hostile[i - 1].second.front()))
            << row[3].toStdString();
        EXPECT_EQ(row[4], QStringLiteral("3"));
        EXPECT_EQ(row[5], QStringLiteral("10"));
    }
}

// JSON output is compared without any stripping: the keyword is =dog here, where the CSV heading
// is '=dog.
TEST_F(CliRecordedReport, JsonGivesTitleAndCountsAsStored) {
    const CliResult json = report({QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0) << testing::PrintToString(json);
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson(json.out, &error).array();
    // Checked before the size, since text that does not parse also gives an empty array and would
    // be reported merely as a wrong count.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    ASSERT_EQ(std::size_t(array.size()), Hostile.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array[i].toObject();
        EXPECT_EQ(object.value("url").toString(), Hostile[std::size_t(i)].first);
        EXPECT_EQ(object.value("title").toString(), Hostile[std::size_t(i)].second);
        const QJsonArray counts = object.value("counts").toArray();
        // Fatal, so that the second entry exists when it is read below. The counts keep the order
        // of the stored text, cat and then =dog.
        ASSERT_EQ(counts.size(), 2);
        EXPECT_EQ(counts[1].toObject().value("keyword").toString(), QStringLiteral("=dog"));
        EXPECT_EQ(counts[1].toObject().value("count").toInt(), 10);
    }
}

TEST_F(CliRecordedReport, TextGivesOneLinePerPageWithItsTitleAndCounts) {
    const CliResult text = report({});
    ASSERT_EQ(text.exitCode, 0) << testing::PrintToString(text);
    const std::vector<QString> lines = text.outLines();
    // A line break in a URL or title that reached the output would raise this count above seven.
    ASSERT_EQ(lines.size(), Hostile.size());
    EXPECT_EQ(lines[0], QStringLiteral("http://127.0.0.1:9/a.html (4) - =HYPERLINK(\"http://x\") "
                                       "[cat 3, =dog 10]"));
    // The third URL holds a CR LF between c and d, and the two characters together are shown as
    // one space.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("http://127.0.0.1:9/c d.html (4) - ")))
        << lines[2].toStdString();
}

// Reads the page with an XML parser, so it must be well formed. Markup from a title that was not
// escaped would either break the parse or turn up as an element of its own.
TEST_F(CliRecordedReport, HtmlIsOnePageWithNothingOfTheOutsideTextLeftActive) {
    const CliResult html = report({QStringLiteral("--format"), QStringLiteral("html")});
    ASSERT_EQ(html.exitCode, 0) << testing::PrintToString(html);
    QXmlStreamReader reader(html.out);
    std::vector<QString> titles;
    std::vector<QString> urls;
    std::set<QString> keywordsShown;
    QString element;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QString name = reader.name().toString();
        // Nothing runs, and nothing is loaded from elsewhere.
        EXPECT_TRUE(name != "script" && name != "img" && name != "link" && name != "iframe" &&
                    name != "object")
            << name.toStdString();
        // Attributes are looked at before any text is read, because readElementText moves the
        // reader on to the end of the element.
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            EXPECT_FALSE(attribute.name().startsWith(u"on"))
                << attribute.name().toString().toStdString();
            if (attribute.name() == u"href") {
                // The page whose URL begins with javascript: may not have it as a link target. Its
                // URL is still expected as plain text in wantUrls.
                EXPECT_TRUE(attribute.value().startsWith(u"http://"))
                    << attribute.value().toString().toStdString();
            }
            if (attribute.name() == u"src")
                ADD_FAILURE() << "a source: " << attribute.value().toString().toStdString();
        }
        const QString cls = reader.attributes().value("class").toString();
        if (cls == "title")
            titles.push_back(reader.readElementText(QXmlStreamReader::IncludeChildElements));
        else if (cls == "url")
            urls.push_back(reader.readElementText());
        else if (name == "th" && cls == "count")
            keywordsShown.insert(reader.readElementText());
    }
    // The loop also ends when the parser meets an error, so this tells a complete read from one
    // that stopped early.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    ASSERT_EQ(titles.size(), Hostile.size());
    // Multisets leave the order of the rows out of the comparison but still notice a title or URL
    // that is lost or shown twice. The texts must match exactly, CR and LF included, although an
    // XML reader turns a raw CR LF into a single LF.
    std::multiset<QString> wantTitles;
    std::multiset<QString> wantUrls;
    for (const auto& [url, title] : Hostile) {
        wantTitles.insert(title);
        wantUrls.insert(url);
    }
    EXPECT_EQ(std::multiset<QString>(titles.begin(), titles.end()), wantTitles);
    EXPECT_EQ(std::multiset<QString>(urls.begin(), urls.end()), wantUrls);
    EXPECT_EQ(keywordsShown, (std::set<QString>{QStringLiteral("cat"), QStringLiteral("=dog")}));
}

struct OrderCase {
    // Also the last part of the test's name, through the generator given to the instantiation.
    const char* name;
    QStringList options;
    std::vector<int> pages; // by their place in the file
    friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

class CliReportOrder : public CliRecords, public ::testing::WithParamInterface<OrderCase> {};

// Relevances 3, 1, 5, 3, 2 and one of 0, which is never listed.
TEST_P(CliReportOrder, ListsThePagesAskedForInTheOrderAskedFor) {
    // The index is the page's number in its URL. Pages 0 and 3 share relevance 3, which shows how
    // ties are ordered.
    const std::vector<int> relevances{3, 1, 5, 3, 2, 0};
    std::vector<LinkRow> links;
    for (std::size_t i = 0; i < relevances.size(); ++i)
        links.push_back({QStringLiteral("http://127.0.0.1:9/%1.html").arg(i), false, relevances[i],
                         "2024-05-01 10:00:00"});
    makeSearchFile(file, links, {{QStringLiteral("cat"), 5}});
    const CliResult listed = report(GetParam().options);
    ASSERT_EQ(listed.exitCode, 0) << testing::PrintToString(listed);
    std::vector<QString> want;
    for (const int page : GetParam().pages)
        want.push_back(QStringLiteral("http://127.0.0.1:9/%1.html (%2)")
                           .arg(page)
                           .arg(relevances[std::size_t(page)]));
    EXPECT_EQ(listed.outLines(), want);
}

// Pages 0 and 3 tie and keep their file order in both directions: ascending gives 1, 4, 0, 3, 2
// and descending 2, 0, 3, 4, 1. A top count first picks the most relevant pages and then applies
// the order, so the top two are page 2 and, of the tied pair, page 0, listed ascending as 0, 2. A
// count of 0 is accepted and lists nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliReportOrder,
    ::testing::Values(OrderCase{"Ascending", {}, {1, 4, 0, 3, 2}},
                      OrderCase{"Descending", {"--order", "desc"}, {2, 0, 3, 4, 1}},
                      OrderCase{"TopTwo", {"--top", "2"}, {0, 2}},
                      OrderCase{"TopThreeDescending", {"--top", "3", "--order", "desc"}, {2, 0, 3}},
                      OrderCase{"TopMoreThanThere", {"--top", "9"}, {1, 4, 0, 3, 2}},
                      OrderCase{"TopNone", {"--top", "0"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one search through three runs with a retry between each. Each step builds on the stamps
// and records the step before left in the file, so the order of the steps cannot change.
TEST_F(CliRecords, RetryMakesTheFailedLinksUnvisitedAndTheNextRunFetchesThemAgain) {
    LoopbackServer site;
    // Atomic because the server answers requests on threads other than the one running the test.
    std::atomic<int> flakyAnswers{0};
    // Unavailable once, then a page with a link of its own.
    site.handle("/flaky.html", [&](const httplib::Request&, httplib::Response& response) {
        // The increment yields the old value, so only the first request sees 0 and gets the 503.
        if (flakyAnswers++ == 0) {
            response.status = 503;
            response.set_content("busy", "text/html");
        } else {
            response.set_content("<title>Back</title>amber <a href=\"/more.html\">m</a>",
                                 "text/html");
        }
    });
    site.page("/index.html", "amber <a href=\"/flaky.html\">f</a><a href=\"/gone.html\">g</a>");
    site.page("/more.html", "amber amber");
    makeSearchFile(file, {{site.qurl("/index.html"), true}}, {{QStringLiteral("amber"), 5}});

    const CliResult first = runCli({QStringLiteral("run"), file});
    // Failed fetches do not make the run itself fail: it still exits with 0 and sums them up on
    // standard error.
    ASSERT_EQ(first.exitCode, 0) << testing::PrintToString(first);
    EXPECT_TRUE(first.errText().contains(QStringLiteral("2 failed fetches (1 status 404, 1 "
                                                        "status 503)")))
        << first.errText().toStdString();

    const CliResult failed = report({QStringLiteral("--failed")});
    EXPECT_EQ(failed.outLines(),
              (std::vector<QString>{site.qurl("/flaky.html") + QStringLiteral(" (status 503)"),
                                    site.qurl("/gone.html") + QStringLiteral(" (status 404)")}));

    // Only the reason asked for.
    const CliResult retried =
        runCli({QStringLiteral("retry"), file, QStringLiteral("--reason"), QStringLiteral("503")});
    ASSERT_EQ(retried.exitCode, 0) << testing::PrintToString(retried);
    EXPECT_TRUE(retried.out.startsWith("1 link that failed (status 503) is unvisited again"))
        << retried.out.toStdString();
    // Keyed by URL, so the checks do not depend on the order of the rows. The retry must have
    // reset the link that failed with 503 and left the stamp of the 404 one alone.
    std::map<QString, QString> stamps;
    for (const LinkRow& row : readLinks(file))
        stamps[row.url] = row.searched;
    EXPECT_EQ(stamps[site.qurl("/flaky.html")], NeverSearchedText);
    EXPECT_NE(stamps[site.qurl("/gone.html")], NeverSearchedText);

    const CliResult second = runCli({QStringLiteral("run"), file});
    ASSERT_EQ(second.exitCode, 0) << testing::PrintToString(second);
    // Fetched again, with its links and their messages as on a first visit.
    EXPECT_EQ(site.hits("/flaky.html"), 2);
    // Still 1, because its link kept its stamp and the second run fetches only unvisited links.
    // /more.html was first found on the page that /flaky.html now returns.
    EXPECT_EQ(site.hits("/gone.html"), 1);
    EXPECT_EQ(site.hits("/more.html"), 1);
    // The one new link is the whole output: /index.html is not visited again, so nothing it links
    // to is announced a second time.
    EXPECT_EQ(second.outLines(),
              (std::vector<QString>{site.qurl("/more.html") + QStringLiteral(" added")}));
    // Rows that share a URL overwrite each other here, so what is checked is the last record read
    // for each page.
    std::map<QString, VisitRow> records;
    for (const VisitRow& row : readVisits(file))
        records[row.url] = row;
    EXPECT_EQ(records[site.qurl("/flaky.html")].outcome, QStringLiteral("scored"));
    EXPECT_EQ(records[site.qurl("/flaky.html")].title, QStringLiteral("Back"));
    EXPECT_EQ(records[site.qurl("/gone.html")].outcome, QStringLiteral("status"));

    // Every failure, when no reason is given.
    const CliResult all = runCli({QStringLiteral("retry"), file});
    EXPECT_TRUE(all.out.startsWith("1 link that failed is unvisited again"))
        << all.out.toStdString();
    ASSERT_EQ(runCli({QStringLiteral("run"), file}).exitCode, 0);
    // The last run fetched the page once more, which shows that the retry without a reason took
    // effect although the page fails with 404 again.
    EXPECT_EQ(site.hits("/gone.html"), 2);
    EXPECT_EQ(integrityCheck(file), QStringLiteral("ok"));
}

// The search file here has a visited link but no visits table. Each command must cope with that,
// and none may add the table or change anything else.
TEST_F(CliRecords, AFileWithoutRecordsReadsAsBeforeAndIsLeftAsItWas) {
    makeSearchFile(file,
                   {{QStringLiteral("http://127.0.0.1:9/a.html"), true, 4, "2024-05-01 10:00:00"}},
                   {{QStringLiteral("cat"), 5}});
    // Taken before the first command and compared after the last, so a write by any of the three
    // reports or by the retry would show.
    const QByteArray before = bytesOf(file);
    EXPECT_EQ(report({}).outLines(),
              (std::vector<QString>{QStringLiteral("http://127.0.0.1:9/a.html (4)")}));
    EXPECT_TRUE(report({QStringLiteral("--failed")}).out.isEmpty());
    const CliResult html = report({QStringLiteral("--format"), QStringLiteral("html")});
    EXPECT_TRUE(html.out.contains("before visits were recorded")) << html.out.toStdString();
    const CliResult retried = runCli({QStringLiteral("retry"), file});
    // Having nothing to retry is a success and not an error.
    EXPECT_EQ(retried.exitCode, 0);
    EXPECT_TRUE(retried.out.startsWith("0 links")) << retried.out.toStdString();
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_TRUE(readVisits(file).empty());
}

// Covers an unknown reason, an unknown order, a negative and a non-numeric count, and two options
// that are valid alone but not together. Each must end with exit code 2.
TEST_F(CliRecords, UnknownReasonsOrdersAndCountsAreUsageErrors) {
    // The file exists and is a proper search, so a refusal comes from the arguments and not from
    // failing to open it.
    makeSearchFile(file, {}, {});
    for (const QStringList& arguments :
         {QStringList{"retry", file, "--reason", "gremlins"},
          QStringList{"report", file, "--order", "up"}, QStringList{"report", file, "--top", "-1"},
          QStringList{"report", file, "--top", "many"},
          QStringList{"report", file, "--failed", "--format", "html"}}) {
        const CliResult refused = runCli(arguments);
        EXPECT_EQ(refused.exitCode, 2) << arguments.join(u' ').toStdString();
    }
}

// What headless Chromium shows of an html page written at base + ".html" (1280 by 1600 pixels):
// no picture when it failed, and unavailable when it is not installed or cannot run here.
struct Shot {
    QImage picture;
    bool unavailable = false;
    QString said;
};

// Writes the page, runs the screenshot script on it and loads the picture. When the page cannot be
// written or the browser fails, picture stays null and said holds the reason, so callers test
// unavailable first and then isNull().
Shot shotByChromium(const QByteArray& html, const QString& base) {
    const QString page = base + QStringLiteral(".html");
    const QString picture = base + QStringLiteral(".png");
    Shot shot;
    QFile out(page);
    // A short write counts as a failure too, since half a page could still give a picture.
    if (!out.open(QIODevice::WriteOnly) || out.write(html) != html.size()) {
        shot.said = QStringLiteral("cannot write ") + page;
        return shot;
    }
    // Closed before the browser starts, so that the buffered end of the page is on disk when it is
    // read.
    out.close();
    QProcess browser;
    browser.start(QStringLiteral("bash"),
                  {QStringLiteral(SPINDREL_SOURCE_DIR "/tools/lib/chromium-screenshot"), page,
                   picture, QStringLiteral("1280"), QStringLiteral("1600")});
    // Waits up to three minutes. After a timeout the exit code is not looked at and no picture is
    // loaded, so the caller fails instead of skipping.
    const bool finished = browser.waitForFinished(180000);
    shot.said = QString::fromLocal8Bit(browser.readAllStandardError()).trimmed();
    if (!finished)
        shot.said += QStringLiteral(" (chromium did not finish)");
    // Exit codes 3 and 4 of the script let the caller skip the test. Any other code but 0 leaves
    // both fields unset, which the caller reports as a failure.
    shot.unavailable = finished && (browser.exitCode() == 3 || browser.exitCode() == 4);
    if (finished && browser.exitCode() == 0)
        shot.picture = QImage(picture);
    return shot;
}

// A real browser loads the html report of a thousand pages, offline, and shows it: the picture
// is not blank, and holds the relevance bars.
TEST_F(CliRecords, ChromiumShowsTheHtmlReportOfAThousandPages) {
    std::vector<LinkRow> links;
    std::vector<std::pair<QString, QString>> titles;
    for (int i = 0; i < 1000; ++i) {
        const QString url = QStringLiteral("http://127.0.0.1:9/page%1.html").arg(i);
        // Relevances run from 1 to 20 and start over, so each value belongs to fifty pages. Page 0
        // has relevance 1, page 19 has 20 and page 20 has 1 again. Only page 0 is a starting link.
        links.push_back({url, i == 0, 1 + i % 20, "2024-05-01 10:00:00"});
        titles.push_back({url, QStringLiteral("Page %1 about looms & <spindles>").arg(i)});
    }
    makeSearchFile(file, links, {{QStringLiteral("loom"), 8}, {QStringLiteral("spindle"), 4}});
    addRecords(file, titles,
               QStringLiteral("[{\"keyword\":\"loom\",\"count\":4},"
                              "{\"keyword\":\"spindle\",\"count\":2}]"));
    const CliResult html = report({QStringLiteral("--format"), QStringLiteral("html")});
    ASSERT_EQ(html.exitCode, 0) << testing::PrintToString(html);
    // Counts table rows in the raw html. This and the exit code are checked before the browser is
    // tried, so they hold even where the test is then skipped.
    EXPECT_EQ(html.out.count("<tr><td class=\"rank\">"), 1000);
    const Shot shot = shotByChromium(html.out, dir.path() + QStringLiteral("/report"));
    if (shot.unavailable)
        GTEST_SKIP() << shot.said.toStdString();
    const QImage& shown = shot.picture;
    ASSERT_FALSE(shown.isNull()) << shot.said.toStdString();
    EXPECT_EQ(shown.size(), QSize(1280, 1600));
    // Counts colours on every second pixel in both directions, which for 1280 by 1600 pixels makes
    // 640 times 800, or 512000 samples.
    std::map<QRgb, qint64> colours;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            ++colours[shown.pixel(x, y)];
    qint64 commonest = 0;
    qint64 all = 0;
    for (const auto& [colour, count] : colours) {
        commonest = std::max(commonest, count);
        all += count;
    }
    EXPECT_GT(colours.size(), 50u) << "hardly anything is drawn";
    // With 512000 samples the commonest colour, normally the background, must stay under 460800.
    EXPECT_LT(double(commonest) / double(all), 0.9) << "the picture is nearly one colour";
    // The bars and the histogram are drawn in the accent colour.
    const qint64 accent = colours[QColor(0x3b, 0x6f, 0xd8).rgb()];
    EXPECT_GT(accent, 500) << "no relevance bar is shown";
}

// Every mark that turns the direction of text.
const QString DirectionMarks = QString::fromUtf16(u"\u061C\u200E\u200F\u202A\u202B\u202C\u202D"
                                                  u"\u202E\u2066\u2067\u2068\u2069");

// text with each mark that turns its direction shown as U+FFFD, as the terminal shows it.
QString marksReplaced(QString text) {
    // Each mark is one UTF-16 unit and so is its replacement, so the text keeps its length and
    // every other character keeps its place.
    for (const QChar mark : DirectionMarks)
        text.replace(mark, QChar::ReplacementCharacter);
    return text;
}

// A page whose title or URL holds marks that turn the direction of text: "gpj.exe" after
// U+202E reads as "exe.jpg", and after U+2067 (right-to-left isolate) text reads backwards.
struct DirectionCase {
    const char* name;
    QString url;
    QString title; // empty: the URL is shown instead
    QString href;  // the link of the title
    // GoogleTest names the case instead of dumping its characters.
    friend void PrintTo(const DirectionCase& c, std::ostream* out) { *out << c.name; }
};

// The expected links percent-encode the UTF-8 bytes of a mark: U+202E is E2 80 AE and becomes
// %E2%80%AE, and U+2066 is E2 81 A6 and becomes %E2%81%A6. Where the marks are only in the title,
// the link is the plain URL. The case without a title expects the URL in the title's place, with
// its mark replaced.
const std::vector<DirectionCase> DirectionCases{
    {"AnOverrideInATitle", QStringLiteral("http://127.0.0.1:9/a.html"),
     QStringLiteral("photo") + QChar(0x202E) + QStringLiteral("gpj.exe"),
     QStringLiteral("http://127.0.0.1:9/a.html")},
    {"AnIsolateInATitle", QStringLiteral("http://127.0.0.1:9/b.html"),
     QStringLiteral("invoice ") + QChar(0x2067) + QStringLiteral("fdp.exe") + QChar(0x2069) +
         QStringLiteral(" paid"),
     QStringLiteral("http://127.0.0.1:9/b.html")},
    {"EveryMarkInATitle", QStringLiteral("http://127.0.0.1:9/c.html"),
     QStringLiteral("marks ") + DirectionMarks + QStringLiteral(" end"),
     QStringLiteral("http://127.0.0.1:9/c.html")},
    // A link's URL is stored as the page wrote it: the marks too.
    {"AnOverrideInAUrlShownForItsTitle",
     QStringLiteral("http://127.0.0.1:9/photo") + QChar(0x202E) + QStringLiteral("gpj.exe"),
     QString(), QStringLiteral("http://127.0.0.1:9/photo%E2%80%AEgpj.exe")},
    {"AnIsolateInAUrlWithATitle",
     QStringLiteral("http://127.0.0.1:9/d.html?q=") + QChar(0x2066) + QStringLiteral("x"),
     QStringLiteral("Plain"), QStringLiteral("http://127.0.0.1:9/d.html?q=%E2%81%A6x")},
};

class CliReportDirection : public CliRecords,
                           public ::testing::WithParamInterface<DirectionCase> {};

// Each case is a search of one page, so the reader meets a single title and a single URL, and the
// three strings below belong together.
TEST_P(CliReportDirection, HtmlShowsEachMarkAsTheTerminalDoesAndLinksToTheStoredUrl) {
    const DirectionCase& c = GetParam();
    makeSearchFile(file, {{c.url, false, 4, "2024-05-01 10:00:00"}}, {{QStringLiteral("cat"), 5}});
    addRecords(file, {{c.url, c.title}}, QStringLiteral("[{\"keyword\":\"cat\",\"count\":3}]"));

    const CliResult html = report({QStringLiteral("--format"), QStringLiteral("html")});
    ASSERT_EQ(html.exitCode, 0) << testing::PrintToString(html);
    const QString page = QString::fromUtf8(html.out);
    // Searches the whole page, attributes and head included, and not just the text of the elements
    // read below.
    for (const QChar mark : DirectionMarks)
        EXPECT_FALSE(page.contains(mark)) << "U+" << std::hex << int(mark.unicode());
    QXmlStreamReader reader(html.out);
    QString title;
    QString href;
    QString url;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QString cls = reader.attributes().value("class").toString();
        if (cls == "title") {
            // The link is taken before the text, because reading the text moves the reader off the
            // start tag that carries it.
            href = reader.attributes().value("href").toString();
            title = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (cls == "url") {
            url = reader.readElementText();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(title, marksReplaced(c.title.isEmpty() ? c.url : c.title));
    EXPECT_EQ(url, marksReplaced(c.url));
    // The link must encode the marks and not replace them as the shown text does: with U+FFFD in
    // it, it would lead to a different address.
    EXPECT_EQ(href, c.href);
    // The link, read as a browser reads it, leads to the stored URL.
    EXPECT_EQ(QUrl(href), QUrl(c.url));
}

INSTANTIATE_TEST_SUITE_P(Marks, CliReportDirection, ::testing::ValuesIn(DirectionCases),
                         [](const ::testing::TestParamInfo<DirectionCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name may occur once, so a new case needs a name of that kind.
                             return std::string(info.param.name);
                         });

// A real browser shows the report of pages whose titles and URLs hold the marks exactly as the
// report of the same pages with each mark stored as U+FFFD: no mark turns any text around.
TEST_F(CliRecords, ChromiumShowsMarksThatTurnTextAsTheTerminalDoes) {
    // Two searches of one name, in folders of their own.
    const auto reportOf = [&](const QString& folder, bool replaced) {
        const QString place = dir.path() + u'/' + folder;
        // A plain expectation, here and for the exit code below, because GoogleTest's fatal
        // assertions cannot be used in a function that returns a value.
        EXPECT_TRUE(QDir().mkpath(place));
        // Redirects the fixture's file, which report() reads below. Both searches are called
        // s.mdb, so a file name shown in the report could not make the pictures differ.
        file = place + QStringLiteral("/s.mdb");
        std::vector<LinkRow> links;
        std::vector<std::pair<QString, QString>> titles;
        // Counts down from 20 so that no two pages tie. The order then rests on relevance alone
        // and cannot shift when the replaced marks change a URL.
        int relevance = 20;
        for (const DirectionCase& c : DirectionCases) {
            const QString url = replaced ? marksReplaced(c.url) : c.url;
            links.push_back({url, false, relevance--, "2024-05-01 10:00:00"});
            titles.push_back({url, replaced ? marksReplaced(c.title) : c.title});
        }
        makeSearchFile(file, links, {{QStringLiteral("cat"), 5}});
        addRecords(file, titles, QStringLiteral("[{\"keyword\":\"cat\",\"count\":3}]"));
        const CliResult html = report({QStringLiteral("--format"), QStringLiteral("html")});
        EXPECT_EQ(html.exitCode, 0) << testing::PrintToString(html);
        return shotByChromium(html.out, place + QStringLiteral("/report"));
    };
    const Shot hostile = reportOf(QStringLiteral("marks"), false);
    // Decided after the first picture, so a machine without a usable browser does not build the
    // second report.
    if (hostile.unavailable)
        GTEST_SKIP() << hostile.said.toStdString();
    const Shot expected = reportOf(QStringLiteral("replaced"), true);
    // Both pictures must exist before they are compared, since two null images are equal and would
    // pass.
    ASSERT_FALSE(hostile.picture.isNull()) << hostile.said.toStdString();
    ASSERT_FALSE(expected.picture.isNull()) << expected.said.toStdString();
    // Compares the pictures pixel for pixel. It is not fatal, so the lines after it still run and
    // keep the folder with both pages and pictures for a look.
    EXPECT_TRUE(hostile.picture == expected.picture)
        << "the marks turned text: see " << dir.path().toStdString() << " (kept)";
    if (hostile.picture != expected.picture)
        dir.setAutoRemove(false);
}

} // namespace
} // namespace spindrel::test
