// What the command line's report reads beside its rows, now that the rows are written as they
// are read: the html summary and histogram counted from the whole table of visits, each link
// with the last record of its visit, and a file with relevances no run writes still listed in
// the order the report window shows.
#include "tests/cli/CliProcess.h"
#include "tests/support/SearchFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace spindrel::test {
namespace {

QString visitRow(const QString& url, const QString& outcome, int status, const QString& title,
                 const QString& relevance, const QString& counts) {
    return QStringLiteral("('%1', '2024-05-01 10:00:00', '%1', %2, 'text/html', 10, 1, '%3', "
                          "'', '%4', %5, '%6')")
        .arg(url, QString::number(status), outcome, title, relevance, counts);
}

// Three scored pages on three hosts, one of them with an older record beside its latest, one
// beyond the scale of relevance; three failed visits, two of them the same reason.
class CliReportReading : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/s.mdb");

    void SetUp() override {
        makeSearchFile(
            file,
            {{QStringLiteral("http://127.0.0.1:9/a.html"), true, 4, "2024-05-01 10:00:00"},
             {QStringLiteral("http://127.0.0.2:9/b.html"), false, 4, "2024-05-01 10:00:00"},
             {QStringLiteral("http://127.0.0.3:9/c.html"), false, 25, "2024-05-01 10:00:00"},
             {QStringLiteral("http://127.0.0.1:9/d.html"), false, 0, "2024-05-01 10:00:00"},
             {QStringLiteral("http://127.0.0.1:9/e.html"), false, 0, "2024-05-01 10:00:00"},
             {QStringLiteral("http://127.0.0.1:9/f.html"), false, 0, "2024-05-01 10:00:00"}},
            {{QStringLiteral("cat"), 5}});
        const QString counted = QStringLiteral("[{\"keyword\":\"cat\",\"count\":%1}]");
        execSql(file, QStringLiteral(
                          "CREATE TABLE visits (URL TEXT NOT NULL, visited TEXT NOT NULL, "
                          "final_url TEXT NOT NULL, status INTEGER NOT NULL, content_type TEXT "
                          "NOT NULL, bytes INTEGER NOT NULL, milliseconds INTEGER NOT NULL, "
                          "outcome TEXT NOT NULL, detail TEXT NOT NULL, title TEXT NOT NULL, "
                          "relevance INTEGER, counts TEXT NOT NULL)"));
        execSql(
            file,
            QStringLiteral("INSERT INTO visits VALUES ") +
                QStringList{
                    visitRow(QStringLiteral("http://127.0.0.1:9/a.html"), QStringLiteral("scored"),
                             200, QStringLiteral("old"), QStringLiteral("4"), counted.arg(1)),
                    visitRow(QStringLiteral("http://127.0.0.2:9/b.html"), QStringLiteral("scored"),
                             200, QStringLiteral("B"), QStringLiteral("4"), counted.arg(3)),
                    visitRow(QStringLiteral("http://127.0.0.3:9/c.html"), QStringLiteral("scored"),
                             200, QStringLiteral("C"), QStringLiteral("25"), counted.arg(10)),
                    visitRow(QStringLiteral("http://127.0.0.1:9/d.html"), QStringLiteral("status"),
                             404, QString(), QStringLiteral("NULL"), QStringLiteral("[]")),
                    visitRow(QStringLiteral("http://127.0.0.1:9/e.html"), QStringLiteral("status"),
                             404, QString(), QStringLiteral("NULL"), QStringLiteral("[]")),
                    visitRow(QStringLiteral("http://127.0.0.1:9/f.html"), QStringLiteral("timeout"),
                             0, QString(), QStringLiteral("NULL"), QStringLiteral("[]")),
                    visitRow(QStringLiteral("http://127.0.0.1:9/a.html"), QStringLiteral("scored"),
                             200, QStringLiteral("new"), QStringLiteral("4"), counted.arg(2))}
                    .join(u','));
    }

    CliResult report(QStringList options) {
        return runCli(QStringList{QStringLiteral("report"), file} + options);
    }
};

TEST_F(CliReportReading, EachLinkHasTheLastRecordOfItsVisit) {
    const CliResult text = report({QStringLiteral("--order"), QStringLiteral("desc")});
    ASSERT_EQ(text.exitCode, 0) << testing::PrintToString(text);
    EXPECT_EQ(text.outLines(),
              (std::vector<QString>{QStringLiteral("http://127.0.0.3:9/c.html (25) - C [cat 10]"),
                                    QStringLiteral("http://127.0.0.1:9/a.html (4) - new [cat 2]"),
                                    QStringLiteral("http://127.0.0.2:9/b.html (4) - B [cat 3]")}));
}

TEST_F(CliReportReading, TheHtmlSummaryAndHistogramCountEveryRecordWhateverIsListed) {
    const CliResult html = report({QStringLiteral("--format"), QStringLiteral("html"),
                                   QStringLiteral("--top"), QStringLiteral("2")});
    ASSERT_EQ(html.exitCode, 0) << testing::PrintToString(html);
    const QString page = QString::fromUtf8(html.out);
    for (const char* shown : {"<div class=\"big\">7 pages visited</div>",
                              "<tr><td>scored</td><td class=\"n\">4</td></tr>",
                              "failed</td><td class=\"n\">3</td></tr>",
                              "<tr><td>&#160;&#160;status 404</td><td class=\"n\">2</td></tr>",
                              "<tr><td>&#160;&#160;time-out</td><td class=\"n\">1</td></tr>",
                              "<tr><td>hosts</td><td class=\"n\">3</td></tr>",
                              "<p>2 pages listed of 3 with a relevance above 0.</p>",
                              // Every record with a relevance is counted, the older one of a.html
                              // too; 25 is counted at the end of the scale.
                              "title=\"relevance 4: 3 pages\"", "title=\"relevance 20: 1 pages\"",
                              "The highest bar: 3 pages. 0 pages scored 0",
                              // Bars on the scale of the highest page listed.
                              "style=\"width:100.0%\"></span></span><b>25</b>",
                              "style=\"width:16.0%\"></span></span><b>4</b>"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(shown))) << shown;
    // The two highest, the first found of the equals at the cut.
    EXPECT_TRUE(page.contains(QStringLiteral(">new</a>")));
    EXPECT_FALSE(page.contains(QStringLiteral(">B</a>")));
    EXPECT_LT(page.indexOf(QStringLiteral(">C</a>")), page.indexOf(QStringLiteral(">new</a>")));
}

struct OddCase {
    const char* name;
    QStringList options;
    std::vector<QString> pages;
    friend void PrintTo(const OddCase& c, std::ostream* out) { *out << c.name; }
};

class CliOddRelevances : public ::testing::TestWithParam<OddCase> {};

// Relevances stored as no run stores them: a real, text that begins with a number. SQLite
// orders text after every number; the report reads it as the number it begins with.
TEST_P(CliOddRelevances, AreListedInTheOrderTheReportWindowShows) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/odd.mdb");
    makeSearchFile(file,
                   {{QStringLiteral("http://127.0.0.1:9/1.html"), true, 5, "2024-05-01 10:00:00"},
                    {QStringLiteral("http://127.0.0.1:9/2.html"), false, 9, "2024-05-01 10:00:00"},
                    {QStringLiteral("http://127.0.0.1:9/5.html"), false, 5, "2024-05-01 10:00:00"}},
                   {{QStringLiteral("cat"), 5}});
    execSql(file, QStringLiteral("INSERT INTO links VALUES ('http://127.0.0.1:9/3.html', 0, "
                                 "'2abc', '2024-05-01 10:00:00'), ('http://127.0.0.1:9/4.html', "
                                 "0, 2.5, '2024-05-01 10:00:00')"));
    const CliResult listed =
        runCli(QStringList{QStringLiteral("report"), file} + GetParam().options);
    ASSERT_EQ(listed.exitCode, 0) << testing::PrintToString(listed);
    EXPECT_EQ(listed.outLines(), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliOddRelevances,
    ::testing::Values(OddCase{"Ascending",
                              {},
                              {"http://127.0.0.1:9/4.html (2)", "http://127.0.0.1:9/1.html (5)",
                               "http://127.0.0.1:9/5.html (5)", "http://127.0.0.1:9/2.html (9)",
                               "http://127.0.0.1:9/3.html (2)"}},
                      OddCase{"Descending",
                              {"--order", "desc"},
                              {"http://127.0.0.1:9/2.html (9)", "http://127.0.0.1:9/1.html (5)",
                               "http://127.0.0.1:9/5.html (5)", "http://127.0.0.1:9/4.html (2)",
                               "http://127.0.0.1:9/3.html (2)"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
