/*
 * Drives a MainWindow with simulated clicks along the whole path of defining a new search, from
 * the button to the search file on disk. The toolkit reached through the ProgramFolder plays the
 * user: scripts for modal windows and answers to input and message boxes are queued first, and the
 * click that follows uses them up. Once the click has returned, the tests look at the window
 * title, the run button, the recorded messages and the rows read back from the file. The last test
 * goes on to crawl pages of a local server with the search it has just saved.
 */
#include "tests/support/LoopbackServer.h"
#include "tests/windows/DefineFixture.h"
#include "windows/MainWindow.h"

#include <cstring>

using namespace spindrel;
using test::itemsOf;

namespace {

// googletest builds a new folder and window for each test, so nothing carries over between them.
// The member order matters: folder is constructed before window and destroyed after it, so the
// window never outlives the folder or the toolkit reached through it.
class NewSearchFromMainWindow : public ::testing::Test {
protected:
    ui::ScriptedToolkit& toolkit() { return folder.toolkit(); }
    void clickNewSearch() { QTest::mouseClick(window.newSearchButton, Qt::LeftButton); }

    test::ProgramFolder folder;
    MainWindow window;
};

TEST_F(NewSearchFromMainWindow, SavedSearchBecomesTheLoadedOne) {
    window.show();
    // The script has to be in place before clickNewSearch opens the modal dialog. The same holds
    // inside it: each answer or nested script is queued just before the button that asks for it.
    toolkit().actInModal([this](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        QTest::keyClicks(define.txtSearchName, QStringLiteral("My crawl"));
        toolkit().answerInput(QStringLiteral("www.example.com/start"));
        QTest::mouseClick(define.cmdEnterURL, Qt::LeftButton);
        toolkit().answerInput(QStringLiteral("https://secure.example.org/"));
        QTest::mouseClick(define.cmdEnterURL, Qt::LeftButton);
        toolkit().actInModal([](QWidget& keyword) {
            test::typeKeyword(keyword, QStringLiteral("spider"), QStringLiteral("8"));
        });
        QTest::mouseClick(define.cmdEnterKeyword, Qt::LeftButton);
        toolkit().actInModal([](QWidget& keyword) {
            test::typeKeyword(keyword, QStringLiteral("silk"), QStringLiteral("12"));
        });
        QTest::mouseClick(define.cmdEnterKeyword, Qt::LeftButton);
        QTest::mouseClick(define.cmdSave, Qt::LeftButton);
        EXPECT_FALSE(define.isVisible());
    });
    clickNewSearch();

    const QString path = folder.file(QStringLiteral("My crawl.mdb"));
    EXPECT_TRUE(toolkit().messages().empty());
    // An input box or keyword window that never opened would leave its scripted answer behind and
    // show up here.
    EXPECT_TRUE(toolkit().scriptUsedUp());
    EXPECT_EQ(window.windowTitle(), path);
    EXPECT_TRUE(window.runSearchButton->isEnabled());
    EXPECT_EQ(window.searchFile(), path);

    const auto links = test::readLinks(path);
    // ASSERT rather than EXPECT, because the lines below index the first two rows.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, QStringLiteral("http://www.example.com/start"));
    EXPECT_EQ(links[1].url, QStringLiteral("https://secure.example.org/"));
    for (const auto& link : links) {
        EXPECT_TRUE(link.starting);
        EXPECT_EQ(link.relevance, 0);
        EXPECT_EQ(link.searched, test::NeverSearchedText);
    }
    const auto keywords = test::readKeywords(path);
    ASSERT_EQ(keywords.size(), 2u);
    EXPECT_EQ(keywords[0].keyword, QStringLiteral("spider"));
    EXPECT_EQ(keywords[0].importance, 8);
    EXPECT_EQ(keywords[1].keyword, QStringLiteral("silk"));
    // 12 was typed but 5 is stored, while the 8 above came through unchanged, so a typed
    // importance does not always reach the file as it stands.
    EXPECT_EQ(keywords[1].importance, 5);
}

TEST_F(NewSearchFromMainWindow, CancelledNewSearchKeepsTheSearchOpenedBefore) {
    const QString file = folder.file(QStringLiteral("opened.mdb"));
    test::makeSearchFile(file, {{QStringLiteral("http://example.com/"), true}}, {});
    toolkit().answerOpenFile(file);
    QTest::mouseClick(window.openSearchButton, Qt::LeftButton);
    // The checks after the cancel mean something only if a search was loaded before it, so the
    // test stops here if opening failed.
    ASSERT_EQ(window.windowTitle(), file);

    toolkit().actInModal([](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        QTest::keyClicks(define.txtSearchName, QStringLiteral("abandoned"));
        QTest::mouseClick(define.cmdCancel, Qt::LeftButton);
    });
    clickNewSearch();
    EXPECT_EQ(window.windowTitle(), file);
    EXPECT_TRUE(window.runSearchButton->isEnabled());
    EXPECT_EQ(window.searchFile(), file);
    // A name typed and then abandoned must not leave a file of that name behind.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("abandoned.mdb"))));
}

TEST_F(NewSearchFromMainWindow, NextNewSearchKeepsTheContentsUnlessTheCloseBoxWasUsed) {
    toolkit().actInModal([this](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        QTest::keyClicks(define.txtSearchName, QStringLiteral("draft"));
        toolkit().answerInput(QStringLiteral("example.com"));
        QTest::mouseClick(define.cmdEnterURL, Qt::LeftButton);
        // Cancel only hides the dialog, so the name and the URL entered here must turn up again at
        // the next click.
        QTest::mouseClick(define.cmdCancel, Qt::LeftButton);
    });
    clickNewSearch();

    toolkit().actInModal([](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        EXPECT_EQ(define.txtSearchName->text(), QStringLiteral("draft"));
        EXPECT_EQ(itemsOf(*define.lstURL),
                  (std::vector<QString>{QStringLiteral("http://example.com")}));
        // Closing, unlike Cancel, gives the window up for deletion, together with its contents.
        define.close();
    });
    clickNewSearch();
    // The deletion is deferred; it has to be carried out here before the main window can be seen
    // to have let go of the dialog.
    test::discardClosedWindows();
    EXPECT_EQ(window.newSearchWindow(), nullptr);

    // Set inside the script. If no dialog opened, the expectations in the callback would be
    // skipped silently, and this flag is what reveals it.
    bool checked = false;
    toolkit().actInModal([&](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        EXPECT_EQ(define.txtSearchName->text(), QString());
        EXPECT_EQ(define.lstURL->count(), 0);
        EXPECT_EQ(define.lstKeywords->count(), 0);
        checked = true;
    });
    clickNewSearch();
    EXPECT_TRUE(checked);
    // One dialog was cancelled and one closed without saving, so the main window is still without
    // a search.
    EXPECT_TRUE(window.searchFile().isEmpty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("No search loaded"));
}

} // namespace

// A new user's whole first session: define a search, save it, run it.
TEST(NewSearchThenRun, TheSavedSearchIsCrawled) {
    test::LoopbackServer server; // outlives the window's kept-alive connection
    // The link is relative, so the crawl has to resolve next.html against the address of this
    // page; the message checked below carries the full URL.
    server.page("/start.html", "<html><body>spider spider <a href=\"next.html\">next</a>"
                               "</body></html>");
    server.page("/next.html", "<html><body>no match here</body></html>");
    test::ProgramFolder folder;
    MainWindow window;
    ui::ScriptedToolkit& toolkit = folder.toolkit();
    // Typed without a scheme: "http://" is put in front of it.
    const QString typed = server.qurl("/start.html").mid(int(std::strlen("http://")));
    toolkit.actInModal([&](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        QTest::keyClicks(define.txtSearchName, QStringLiteral("first"));
        toolkit.answerInput(typed);
        QTest::mouseClick(define.cmdEnterURL, Qt::LeftButton);
        toolkit.actInModal([](QWidget& keyword) {
            test::typeKeyword(keyword, QStringLiteral("spider"), QStringLiteral("5"));
        });
        QTest::mouseClick(define.cmdEnterKeyword, Qt::LeftButton);
        QTest::mouseClick(define.cmdSave, Qt::LeftButton);
    });
    QTest::mouseClick(window.newSearchButton, Qt::LeftButton);
    const QString path = folder.file(QStringLiteral("first.mdb"));
    ASSERT_EQ(window.windowTitle(), path);

    // The answers are queued in the order the run asks for them: the notice about the found link
    // comes before the question about the report.
    toolkit.answerMessage(ui::MessageAnswer::Ok); // "... added"
    toolkit.answerMessage(ui::MessageAnswer::No); // no report
    QTest::mouseClick(window.runSearchButton, Qt::LeftButton);

    const auto& messages = toolkit.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, server.qurl("/next.html") + QStringLiteral(" added"));
    EXPECT_EQ(messages[1].text, QStringLiteral("Done - display report?"));
    const auto links = test::readLinks(path);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, server.qurl("/start.html"));
    EXPECT_EQ(links[0].relevance, 2); // "spider" twice at importance 5
    // next.html was found and visited within the same run, so its stamp has changed; its text
    // lacks the keyword, hence the relevance of 0 below.
    EXPECT_NE(links[1].searched, test::NeverSearchedText);
    EXPECT_EQ(links[1].relevance, 0);
    EXPECT_EQ(window.windowTitle(), path);
}
