// The command line's new, run and report against the windows' New Search, Run Search and
// report, on the same loopback site with the same typing.
#include "tests/cli/CliProcess.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/windows/DefineFixture.h"
#include "windows/MainWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>
#include <utility>

namespace spindrel::test {
namespace {

// Keywords as typed: a priority out of range (12, reads 5), a fraction (7.5, stored 8) and a
// keyword holding colons.
const std::vector<std::pair<QString, QString>> TypedKeywords{{QStringLiteral("spindle"), "10"},
                                                             {QStringLiteral("loom"), "3"},
                                                             {QStringLiteral("weave"), "12"},
                                                             {QStringLiteral("warp"), "7.5"},
                                                             {QStringLiteral("std::vector"), "6"}};

// Walks one search through the windows in SetUp and keeps the file path, the messages and the
// report rows it gave, so that each test can drive the command line over the same site and
// compare. The windows' search lies in the program folder and the command line's in cliFolder, so
// both can be called weaving.mdb without meeting. Each test gets a fresh fixture, hence a fresh
// window pass and fresh hit counts.
class CliSameAsWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The links cover the cases a visit must tell apart: relative and downward paths, a mail
        // address, a page that is not served, a.html met twice (the second time with a fragment),
        // and a file name holding a comma for the CSV quoting below.
        site.page("/index.html", "<html><body><p>spindle spindle loom warp std::vector</p>"
                                 "<a href=\"a.html\">relative</a>"
                                 "<a href=\"sub/b.html\">down</a>"
                                 "<a href=\"mailto:weaver@example.test\">mail</a>"
                                 "<a href=\"missing.html\">missing</a>"
                                 "<a href=\"a.html#again\">the same again</a>"
                                 "<a href=\"list,2.html\">a comma</a></body></html>");
        site.page("/a.html", "<p>loom loom loom weave</p>"
                             "<a href=\"/sub/b.html\">root-relative</a>"
                             "<a href='c.html?from=a'>query</a>");
        // Links that climb out of sub/ must resolve against this page's own folder: ../c.html is
        // /c.html. The link home closes a loop, so the run ends only if visited pages are not
        // taken up again.
        site.page("/sub/b.html", "<p>" + repeated("spindle", 12) +
                                     "</p><a href=\"../c.html\">up</a>"
                                     "<a href=\"../index.html\">home</a><a href=\"d.html\">d</a>");
        // Holds none of the typed keywords, so it gives a visited page without a match.
        site.page("/c.html", "<p>nothing to see</p><a href='index.html'>home</a>");
        site.page("/sub/d.html", "<p>spindle and loom and warp</p>");
        site.page("/list,2.html", "<p>weave weave weave weave std::vector std::vector</p>");
        typedURL = site.qurl("/index.html").mid(int(qstrlen("http://")));
        // Stays the last step: a failed ASSERT in the helper returns only from the helper, and
        // GoogleTest then skips the test body because SetUp had a fatal failure.
        throughTheWindows();
    }

    // New Search, Run Search (every box answered with its default, Yes to the report), report.
    void throughTheWindows() {
        ui::ScriptedToolkit& toolkit = folder.toolkit();
        // Registered before the click on New Search further down, because a modal dialog holds
        // that click until it closes. The same order holds inside: the answer for the URL box and
        // the action for each keyword dialog are set before the click that asks for them.
        toolkit.actInModal([&](QWidget& shown) {
            auto& define = dynamic_cast<NewSearchDialog&>(shown);
            QTest::keyClicks(define.txtSearchName, Name);
            toolkit.answerInput(typedURL);
            QTest::mouseClick(define.cmdEnterURL, Qt::LeftButton);
            // Named, not bound: clang before 16 lets no lambda capture a structured binding.
            for (const auto& entry : TypedKeywords) {
                toolkit.actInModal(
                    [&](QWidget& dialog) { typeKeyword(dialog, entry.first, entry.second); });
                QTest::mouseClick(define.cmdEnterKeyword, Qt::LeftButton);
            }
            QTest::mouseClick(define.cmdSave, Qt::LeftButton);
        });
        QTest::mouseClick(window.newSearchButton, Qt::LeftButton);
        windowFile = folder.file(Name + QStringLiteral(".mdb"));
        // The title shows the path of the open search, so this proves that Save made the file and
        // the window opened it before Run Search is clicked.
        ASSERT_EQ(window.windowTitle(), windowFile);

        QTest::mouseClick(window.runSearchButton, Qt::LeftButton);
        for (const ui::RecordedMessage& message : toolkit.messages())
            windowMessages.push_back(message.text);
        ASSERT_FALSE(windowMessages.empty());
        ASSERT_EQ(windowMessages.back(), QStringLiteral("Done - display report?"));
        // The closing question belongs to the windows alone. Without it the list can be compared
        // line by line with what the command line's run prints.
        windowMessages.pop_back();
        ASSERT_NE(window.reportWindow(), nullptr);
        const QListWidget& list = *window.reportWindow()->lstReport;
        for (int row = 0; row < list.count(); ++row)
            windowReport.push_back(list.item(row)->text());
    }

    // In table order, as the windows walk a search they saved.
    QStringList newArguments() const {
        QStringList arguments{QStringLiteral("new"),     Name,
                              QStringLiteral("--url"),   typedURL,
                              QStringLiteral("--order"), QStringLiteral("table")};
        // Joins word and priority with a colon, so std::vector and 6 become std::vector:6. Only
        // the last colon separates the priority; a split at the first would leave the word std.
        for (const auto& [keyword, priority] : TypedKeywords)
            arguments << QStringLiteral("--keyword") << keyword + u':' + priority;
        return arguments << QStringLiteral("--folder") << cliFolder.path();
    }

    // Makes the search with the command line and returns its path.
    QString cliNew() {
        const CliResult made = runCli(newArguments());
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions need a function returning
        // void and this one returns the path.
        EXPECT_EQ(made.exitCode, 0) << testing::PrintToString(made);
        const QString path = cliFolder.path() + u'/' + Name + QStringLiteral(".mdb");
        EXPECT_EQ(made.outLines(), std::vector<QString>{path});
        return path;
    }

    const QString Name = QStringLiteral("weaving");
    // Members are destroyed in reverse order, so the window goes before the folder and the site it
    // uses.
    LoopbackServer site; // outlives the main window's kept-alive connection
    ProgramFolder folder;
    MainWindow window;
    QTemporaryDir cliFolder;
    QString typedURL;
    QString windowFile;
    std::vector<QString> windowMessages;
    std::vector<QString> windowReport;
};

TEST_F(CliSameAsWindows, NewRunAndReportGiveTheWindowsFileMessagesAndList) {
    const QString path = cliNew();
    // Pins one known value, so that the comparison after it cannot pass on two files that both
    // lost the colons or the order.
    EXPECT_EQ(storedKeywords(windowFile).back(), QStringLiteral("std::vector:6"));
    EXPECT_EQ(storedKeywords(path), storedKeywords(windowFile));

    const CliResult ran = runCli({QStringLiteral("run"), path});
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    // Compares order as well as text: the run prints one line for each message the windows showed,
    // without the closing question.
    EXPECT_EQ(ran.outLines(), windowMessages);
    EXPECT_EQ(storedLinks(path), storedLinks(windowFile));
    EXPECT_EQ(integrityOf(path), "ok");

    const CliResult text = runCli({QStringLiteral("report"), path});
    EXPECT_EQ(text.exitCode, 0) << testing::PrintToString(text);
    ASSERT_EQ(windowReport.size(), 4u);
    // Each line is the window's item, then what the visit's record adds (title, counts).
    const std::vector<QString> lines = text.outLines();
    // Fatal, because the loop indexes both lists by the same i.
    ASSERT_EQ(lines.size(), windowReport.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i] == windowReport[i] || lines[i].startsWith(windowReport[i] + u' '))
            << lines[i].toStdString() << " against " << windowReport[i].toStdString();

    // The other formats carry the same rows, with the stamps as stored.
    std::map<QString, QString> stamps;
    // Keyed by URL, since the CSV and JSON rows are looked up by the URL they carry and not by
    // their place in the file.
    for (const LinkRow& row : readLinks(path))
        stamps[row.url] = row.searched;
    // Holds rows put back into the window's form, such as "URL (12)" from the fields URL and 12,
    // so that one comparison checks URLs, relevances and order together.
    std::vector<QString> rebuilt;

    const CliResult csv =
        runCli({QStringLiteral("report"), path, QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(csv.exitCode, 0) << testing::PrintToString(csv);
    EXPECT_TRUE(csv.out.startsWith("url,relevance,searched,title,")) << csv.out.toStdString();
    // The line break before the quote shows that the URL opens its record, and the quote and comma
    // after it that the whole field is enclosed.
    EXPECT_TRUE(csv.out.contains("\r\n\"" + site.url("/list,2.html") + "\","))
        << "a URL with a comma is quoted: " << csv.out.toStdString();
    const std::vector<QStringList> records = parseCsv(QString::fromUtf8(csv.out));
    ASSERT_EQ(records.size(), windowReport.size() + 1);
    // Starts at 1 to pass over the header record, which also accounts for the extra one in the
    // size check.
    for (std::size_t i = 1; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), records[0].size()) << records[i].join(u'|').toStdString();
        rebuilt.push_back(records[i][0] + QStringLiteral(" (") + records[i][1] + u')');
        // Looking up a URL the file does not hold yields an empty stamp, so a row with an invented
        // URL and a real stamp fails here.
        EXPECT_EQ(records[i][2], stamps[records[i][0]]);
    }
    EXPECT_EQ(rebuilt, windowReport);

    rebuilt.clear();
    const CliResult json = runCli(
        {QStringLiteral("report"), path, QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.exitCode, 0) << testing::PrintToString(json);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    ASSERT_TRUE(document.isArray());
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        // QJsonObject gives its keys sorted, so the expected list is alphabetical whatever order
        // the program writes. Equality also rules out an additional key.
        EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("counts"), QStringLiteral("relevance"),
                                              QStringLiteral("searched"), QStringLiteral("title"),
                                              QStringLiteral("url")}));
        const QString url = object.value(QStringLiteral("url")).toString();
        // toInteger gives 0 for a value that is not a number, so a relevance written as a JSON
        // string would not rebuild the window's row.
        rebuilt.push_back(url + QStringLiteral(" (") +
                          QString::number(object.value(QStringLiteral("relevance")).toInteger()) +
                          u')');
        EXPECT_EQ(object.value(QStringLiteral("searched")).toString(), stamps[url]);
    }
    EXPECT_EQ(rebuilt, windowReport);
}

TEST_F(CliSameAsWindows, QuietRunStoresTheSameAndLeavesOutTheLinkLines) {
    const QString path = cliNew();
    const CliResult ran = runCli({QStringLiteral("run"), path, QStringLiteral("--quiet")});
    EXPECT_EQ(ran.exitCode, 0) << testing::PrintToString(ran);
    EXPECT_TRUE(ran.out.isEmpty()) << ran.out.toStdString();
    // Shows that --quiet changes only what is printed: the stored links still equal those of the
    // windows' run.
    EXPECT_EQ(storedLinks(path), storedLinks(windowFile));
}

TEST_F(CliSameAsWindows, ReportByNameInAFolderLeavesTheFileAsItWas) {
    const QString path = cliNew();
    ASSERT_EQ(runCli({QStringLiteral("run"), path, QStringLiteral("--quiet")}).exitCode, 0);
    // Read after the run and before the first report, so any difference found later comes from the
    // reports alone.
    const QByteArray before = bytesOf(path);
    for (const char* format : {"text", "csv", "json"}) {
        const CliResult report =
            runCli({QStringLiteral("report"), Name, QStringLiteral("--folder"), cliFolder.path(),
                    QStringLiteral("--format"), QString::fromLatin1(format)});
        EXPECT_EQ(report.exitCode, 0) << format << testing::PrintToString(report);
        EXPECT_FALSE(report.out.isEmpty()) << format;
    }
    EXPECT_EQ(bytesOf(path), before);
    // Besides the unchanged bytes, no report may leave a second file beside the search.
    EXPECT_EQ(filesIn(cliFolder.path()), QStringList{Name + QStringLiteral(".mdb")});
}

TEST_F(CliSameAsWindows, ASecondRunVisitsNothingAgain) {
    const QString path = cliNew();
    ASSERT_EQ(runCli({QStringLiteral("run"), path}).exitCode, 0);
    // Taken after the first run as a baseline, because the windows' pass in SetUp has already
    // fetched this page from the same site.
    const int hits = site.hits("/index.html");
    const CliResult again = runCli({QStringLiteral("run"), path});
    EXPECT_EQ(again.exitCode, 0) << testing::PrintToString(again);
    EXPECT_TRUE(again.out.isEmpty()) << again.out.toStdString();
    EXPECT_EQ(site.hits("/index.html"), hits);
    // The windows ran their search once, so equality here means the second run neither added nor
    // altered a link.
    EXPECT_EQ(storedLinks(path), storedLinks(windowFile));
}

} // namespace
} // namespace spindrel::test
