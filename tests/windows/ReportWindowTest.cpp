/*
 * Tests the report window without the main window. Its constructor reads the search straight away,
 * so a test prepares a file, constructs the window and then looks at the list, the recorded
 * messages and often the file's bytes. A failed read shows up as one message starting with
 * "Report: " and an empty list, while a search with nothing relevant stays quiet. The remaining
 * tests cover layout, resizing, focus and the release of the file. The windows are children of the
 * fixture's owner widget, which deletes those still alive at the end.
 */
#include "windows/ReportWindow.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/TimedLockHolder.h"
#include "tests/windows/ReportFixture.h"
#include "windows/Look.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace spindrel;
using test::itemsOf;
using test::visited;

namespace {

// How many of this process's open file descriptors lead to path.
int openDescriptorsOf(const QString& path) {
    // The links under /proc/self/fd name the resolved path. Without the canonical form, a
    // temporary folder reached through a symbolic link would never match and the count would
    // wrongly be 0.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System keeps entries whose link leads to no ordinary file, such as pipes and sockets.
    for (const QString& name : descriptors.entryList(QDir::Files | QDir::System))
        count += QFileInfo(descriptors.filePath(name)).symLinkTarget() == target;
    // The comparison adds 1 for a match and 0 otherwise.
    return count;
}

// The owner is declared last and so destroyed first, which deletes its report windows while the
// folder and its toolkit still exist. Tests may therefore drop the reference they get without
// deleting the window.
class ReportWindowTest : public ::testing::Test {
protected:
    // Made the way the main window makes it: a top-level window owned by another widget.
    ReportWindow& openReport() { return *new ReportWindow(file, &owner); }

    test::ProgramFolder folder;
    QString file = folder.file(QStringLiteral("s.mdb"));
    QWidget owner;
};

} // namespace

TEST_F(ReportWindowTest, ListsRelevantLinksLowestFirstWithTiesInStoredOrder) {
    // At relevance 3, c is stored before b, so sorting ties by URL would give the wrong order.
    // Links with relevance 0 or below must be missing, as must those never searched. The lowest
    // int is written as a subtraction because 2147483648 does not fit an int before the minus sign
    // is applied.
    test::makeSearchFile(
        file,
        {visited(QStringLiteral("http://host/c.html"), 3),
         visited(QStringLiteral("http://host/a.html"), 1),
         visited(QStringLiteral("http://host/zero.html"), 0),
         visited(QStringLiteral("http://host/b.html"), 3),
         visited(QStringLiteral("http://host/negative.html"), -2),
         {QStringLiteral("http://host/never.html"), false, 0, test::NeverSearchedText},
         {QStringLiteral("http://host/start.html"), true, 0, test::NeverSearchedText},
         visited(QStringLiteral("http://host/d.html"), 2),
         visited(QStringLiteral("http://host/e.html"), 1),
         visited(QStringLiteral("http://host/min.html"), -2147483647 - 1)},
        {{QStringLiteral("spider"), 5}});

    const ReportWindow& report = openReport();

    EXPECT_EQ(itemsOf(report), (std::vector<QString>{
                                   QStringLiteral("http://host/a.html (1)"),
                                   QStringLiteral("http://host/e.html (1)"),
                                   QStringLiteral("http://host/d.html (2)"),
                                   QStringLiteral("http://host/c.html (3)"),
                                   QStringLiteral("http://host/b.html (3)"),
                               }));
    EXPECT_TRUE(folder.toolkit().messages().empty());
}

TEST_F(ReportWindowTest, ItemIsTheUrlFollowedByTheRelevanceInParentheses) {
    // The relevances rise from row to row, so the report's order is the table's order; a new case
    // has to keep that. The empty URL still gives an item, which begins with the space before the
    // parenthesis.
    const struct {
        const char* url; // UTF-8
        int relevance;
        const char* item;
    } cases[] = {
        {"http://host/a.html", 7, "http://host/a.html (7)"},
        {"https://Example.org/Path/x.html", 12, "https://Example.org/Path/x.html (12)"},
        {"http://h\xC3\xB6st/\xC3\xBC ber.html", 20, "http://h\xC3\xB6st/\xC3\xBC ber.html (20)"},
        {"http://host/(paren) (3).html", 300, "http://host/(paren) (3).html (300)"},
        {"", 4000, " (4000)"},
        {"http://host/max.html", 2147483647, "http://host/max.html (2147483647)"},
    };
    std::vector<test::LinkRow> rows;
    std::vector<QString> expected;
    for (const auto& row : cases) {
        // The escapes are UTF-8 bytes, so a Latin-1 conversion would turn each accented letter
        // into two characters.
        rows.push_back(visited(QString::fromUtf8(row.url), row.relevance));
        expected.push_back(QString::fromUtf8(row.item));
    }
    test::makeSearchFile(file, rows, {{QStringLiteral("spider"), 5}});

    EXPECT_EQ(itemsOf(openReport()), expected);
}

TEST_F(ReportWindowTest, NoRelevantLinkGivesAnEmptyListQuietlyAndLeavesTheFileAlone) {
    // Three ways to have nothing to show: no links at all, a starting page not yet searched, and
    // visited links with relevance 0 or less.
    const std::vector<std::vector<test::LinkRow>> searches = {
        {},
        {{QStringLiteral("http://host/"), true, 0, test::NeverSearchedText}},
        {visited(QStringLiteral("http://host/zero.html"), 0),
         visited(QStringLiteral("http://host/negative.html"), -1)},
    };
    for (std::size_t index = 0; index < searches.size(); ++index) {
        SCOPED_TRACE(index);
        const QString path = folder.file(QStringLiteral("empty%1.mdb").arg(index));
        test::makeSearchFile(path, searches[index], {{QStringLiteral("spider"), 5}});
        // Switching the journal mode itself changes the file, so it has to come before the bytes
        // are recorded.
        test::keepInWalJournal(path);
        const QByteArray before = test::bytesOf(path);

        const ReportWindow& report = *new ReportWindow(path, &owner);

        EXPECT_EQ(report.lstReport->count(), 0);
        EXPECT_TRUE(folder.toolkit().messages().empty());
        EXPECT_EQ(test::bytesOf(path), before);
    }
}

namespace {

// One way in which opening a search fails. The name serves as both the trace text and the file
// name.
struct BadFile {
    const char* name;
    std::function<void(const QString& path)> prepare; // empty: the file does not exist
};

// Opening with WriteOnly truncates, so empty bytes leave a file of length zero. The ASSERT macros
// require this function to return void.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

} // namespace

TEST_F(ReportWindowTest, FailureToOpenTheSearchIsShownAndLeavesAnEmptyListAndTheFileAsItWas) {
    const BadFile cases[] = {
        {"missing file", {}},
        {"empty file", [](const QString& path) { writeBytes(path, {}); }},
        {"text file",
         [](const QString& path) { writeBytes(path, "URL,relevance\nhttp://host/,7\n"); }},
        {"SQLite file without the search tables",
         [](const QString& path) {
             // SQLite accepts a zero-length file as an empty database, so the statements that
             // follow have something to build on.
             writeBytes(path, {});
             test::execSql(path, QStringLiteral("CREATE TABLE other (URL TEXT, relevance INT)"));
             test::execSql(path, QStringLiteral("INSERT INTO other VALUES ('http://host/', 7)"));
         }},
        {"links table without a relevance field",
         [](const QString& path) {
             // Both table names are present here, so finding the tables is not enough: the missing
             // field has to be noticed as well.
             writeBytes(path, {});
             test::execSql(path, QStringLiteral("CREATE TABLE links (URL TEXT, searched TEXT)"));
             test::execSql(path, QStringLiteral("CREATE TABLE keywords (keyword TEXT)"));
             test::execSql(path, QStringLiteral("INSERT INTO links VALUES ('http://host/', '')"));
         }},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        // The toolkit keeps messages from earlier cases, and the check below expects exactly one
        // for this case.
        folder.toolkit().clearMessages();
        const QString path = folder.file(QString::fromLatin1(bad.name) + QStringLiteral(".mdb"));
        // Calling an empty std::function throws, so the missing-file case skips this step.
        if (bad.prepare)
            bad.prepare(path);
        // SQLite can create a database that is not there. Comparing existence before and after
        // shows that a failed report leaves no new file behind.
        const bool existed = QFile::exists(path);
        const QByteArray before = test::bytesOf(path);

        const ReportWindow& report = *new ReportWindow(path, &owner);

        ASSERT_EQ(folder.toolkit().messages().size(), 1u);
        const ui::RecordedMessage& message = folder.toolkit().messages().front();
        EXPECT_TRUE(message.text.startsWith(QStringLiteral("Report: ")))
            << message.text.toStdString();
        // The bare prefix would satisfy the check above, so the length makes sure that some reason
        // follows it.
        EXPECT_GT(message.text.size(), QStringLiteral("Report: ").size()) << "no reason given";
        EXPECT_EQ(message.buttons, ui::MessageButtons::Ok);
        EXPECT_EQ(message.title, ui::ProgramName);
        EXPECT_EQ(report.lstReport->count(), 0);
        EXPECT_EQ(QFile::exists(path), existed);
        EXPECT_EQ(test::bytesOf(path), before);
    }
}

TEST_F(ReportWindowTest, PathThatIsNoRegularFileIsRefusedAtOnceAndLeftAlone) {
    for (const test::NonRegularFile& special : test::nonRegularFiles()) {
        SCOPED_TRACE(special.name);
        folder.toolkit().clearMessages();
        const QString path = folder.file(QString::fromLatin1(special.name) + ".mdb");
        special.make(path);
        // Opening some special files can block, as with a FIFO that has no writer, so the state is
        // compared without opening the path.
        const QString before = test::describeWithoutOpening(path);

        const ReportWindow& report = *new ReportWindow(path, &owner);

        ASSERT_EQ(folder.toolkit().messages().size(), 1u);
        const QString& text = folder.toolkit().messages().front().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Report: "))) << text.toStdString();
        // The message has to name the reason that belongs to this kind of file, not just report a
        // failure.
        EXPECT_TRUE(text.contains(QString::fromLatin1(special.reason))) << text.toStdString();
        EXPECT_EQ(report.lstReport->count(), 0);
        EXPECT_EQ(test::describeWithoutOpening(path), before);
    }
}

TEST_F(ReportWindowTest, WhileAnotherProgramHoldsTheWriteLockTheListComesAtOnce) {
    for (const bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "WAL journal" : "rollback journal");
        // The journal mode is stored in the database, so the second pass starts from a new file.
        // On the first pass there is nothing to remove.
        QFile::remove(file);
        test::makeSearchFile(file, {visited(QStringLiteral("http://host/a.html"), 4)},
                             {{QStringLiteral("spider"), 5}});
        if (wal)
            test::keepInWalJournal(file);
        // Held far longer than the report's 10 seconds, unless the report waited for it.
        const test::TimedLockHolder holder(file, 100000);

        const ReportWindow& report = openReport();

        // The lock is still held once the constructor has returned, so the list was read without
        // waiting for it.
        EXPECT_FALSE(holder.released());
        EXPECT_TRUE(folder.toolkit().messages().empty());
        EXPECT_EQ(itemsOf(report),
                  (std::vector<QString>{QStringLiteral("http://host/a.html (4)")}));
        // Deleting a child also takes it out of its owner, so the owner will not delete it a
        // second time.
        delete &report;
    }
}

TEST_F(ReportWindowTest, LinkWhoseRelevanceIsNotANumberFailsTheReadAndEmptiesTheList) {
    // Rows before the bad one have been read when the read fails; the list must not show them
    // as if they were the whole report.
    test::makeSearchFile(file,
                         {visited(QStringLiteral("http://host/a.html"), 1),
                          visited(QStringLiteral("http://host/b.html"), 2)},
                         {{QStringLiteral("spider"), 5}});
    // SQLite stores text that does not convert to a number unchanged, even in a numeric column, so
    // this row can exist. Its visited stamp makes it look like any other finished link.
    test::execSql(file, QStringLiteral("INSERT INTO links (URL, starting, relevance, searched) "
                                       "VALUES ('http://host/bad.html', 0, 'high', '") +
                            test::VisitedText + QStringLiteral("')"));
    test::keepInWalJournal(file);
    const QByteArray before = test::bytesOf(file);

    const ReportWindow& report = openReport();

    ASSERT_EQ(folder.toolkit().messages().size(), 1u);
    const QString& text = folder.toolkit().messages().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Report: "))) << text.toStdString();
    // The two good rows must be absent too, so a partial list would fail here.
    EXPECT_EQ(report.lstReport->count(), 0);
    EXPECT_EQ(test::bytesOf(file), before);
}

TEST_F(ReportWindowTest, NoSearchLoadedIsAFailureToOpen) {
    // A null path takes the same route as a file that cannot be opened: one message, then an empty
    // list.
    const ReportWindow& report = *new ReportWindow(QString(), &owner);

    ASSERT_EQ(folder.toolkit().messages().size(), 1u);
    EXPECT_TRUE(folder.toolkit().messages().front().text.startsWith(QStringLiteral("Report: ")));
    EXPECT_EQ(report.lstReport->count(), 0);
}

TEST_F(ReportWindowTest, LaidOutAsDesignedWithTheListOverTheWholeClientArea) {
    test::makeSearchFile(file, {}, {{QStringLiteral("spider"), 5}});
    ReportWindow& report = openReport();

    // At 96 DPI a pixel is 15 twips, so 6525 by 3195 twips give 435 by 213 pixels.
    const QSize client(ui::twipsToPixels(6525), ui::twipsToPixels(3195));
    EXPECT_EQ(report.windowTitle(), QStringLiteral("Report"));
    EXPECT_TRUE(report.isWindow());
    EXPECT_EQ(report.windowModality(), Qt::NonModal);
    EXPECT_TRUE(report.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(report.palette().color(QPalette::Window), QColor(0xFF, 0xE0, 0xC0));
    EXPECT_TRUE(report.autoFillBackground());
    // Loading has already fitted the list, before the window is first shown.
    EXPECT_EQ(report.size(), client);
    EXPECT_EQ(report.lstReport->geometry(), QRect(QPoint(0, 0), client));

    const auto* banner = report.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->geometry(), QRect(ui::twipsToPixels(120), ui::twipsToPixels(240),
                                        ui::twipsToPixels(6300), ui::twipsToPixels(660)));
    // The banner takes up 420 by 44 pixels at (8, 16), which lies wholly inside the list's 435 by
    // 213.
    EXPECT_TRUE(report.lstReport->geometry().contains(banner->geometry()));
    // A file without visit records has no failed visits to list.
    EXPECT_EQ(report.lstFailed, nullptr);

    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    // Checked again after showing, because the first show can bring a resize of its own.
    EXPECT_EQ(report.lstReport->geometry(), report.rect());
}

TEST_F(ReportWindowTest, ListFollowsTheWindowsWidthAndHeight) {
    test::makeSearchFile(file, {visited(QStringLiteral("http://host/a.html"), 7)},
                         {{QStringLiteral("spider"), 5}});
    ReportWindow& report = openReport();
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));

    // From the designed 435 by 213, the steps widen, heighten, narrow and then shrink both ways,
    // and finally return to the start. A list that follows only one dimension, or only grows,
    // fails at one of them.
    const QSize sizes[] = {{700, 213}, {700, 500}, {300, 500}, {150, 90}, {435, 213}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        report.resize(size);
        // Lets pending window events arrive, so a size that was not accepted is caught by the next
        // check and not mistaken for a layout error.
        QCoreApplication::processEvents();
        ASSERT_EQ(report.size(), size) << "the window refused the size";
        EXPECT_EQ(report.lstReport->geometry(), QRect(QPoint(0, 0), size));
    }
    EXPECT_EQ(itemsOf(report), (std::vector<QString>{QStringLiteral("http://host/a.html (7)")}));
}

TEST_F(ReportWindowTest, ShowsNoCurrentItemUntilTheUserPicksOne) {
    test::makeSearchFile(file,
                         {visited(QStringLiteral("http://host/a.html"), 7),
                          visited(QStringLiteral("http://host/b.html"), 8),
                          visited(QStringLiteral("http://host/c.html"), 9)},
                         {{QStringLiteral("spider"), 5}});
    ReportWindow& report = openReport();
    report.show();
    // Key presses and focus depend on the window being active, so the test waits for that before
    // looking at the list.
    QApplication::setActiveWindow(&report);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&report));
    // The list has the focus, yet no item is drawn as the current one.
    ASSERT_EQ(QApplication::focusWidget(), report.lstReport);
    // A Qt item view that gains the focus without a current item normally makes its first one
    // current, so -1 here is behaviour the report must keep up.
    EXPECT_EQ(report.lstReport->currentRow(), -1);
    EXPECT_TRUE(report.lstReport->selectedItems().isEmpty());

    // The first arrow key picks the first item; a click picks the clicked one.
    QTest::keyClick(report.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(report.lstReport->currentRow(), 0);
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // list widget itself.
    const QRect third = report.lstReport->visualItemRect(report.lstReport->item(2));
    QTest::mouseClick(report.lstReport->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(report.lstReport->currentRow(), 2);
}

TEST_F(ReportWindowTest, ClosesTheSearchOnceItsListIsRead) {
    test::makeSearchFile(file, {visited(QStringLiteral("http://host/a.html"), 7)},
                         {{QStringLiteral("spider"), 5}});
    const ReportWindow& report = openReport();

    // One item proves that the file really was opened and read; without it, a count of 0
    // descriptors would say nothing.
    ASSERT_EQ(report.lstReport->count(), 1);
    EXPECT_EQ(openDescriptorsOf(file), 0) << "the window is still open, the file no more";
}
