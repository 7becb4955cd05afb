/*
 * Drives the window that defines a new search through its widgets and checks what a save writes,
 * which messages it shows and whether the window stays open. A test fills in a name, starting URLs
 * and keywords, queues an answer if the name is already taken, saves, and reads the file back
 * through separate helpers. The answer has to be queued before the save, because the overwrite
 * question is raised while the save runs. The folder begins with the template alone, so comparing
 * its whole listing also reveals half-made searches and side files.
 */
#include "tests/windows/DefineFixture.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

using namespace spindrel;
using test::bytesOf;
using test::filesIn;
using test::itemsOf;
using test::KeywordRow;
using test::LinkRow;

namespace {

// The folder's listing when a failed save has left nothing behind, neither a partial search nor a
// side file.
const QStringList OnlyTheTemplate{QStringLiteral("template.mdb")};

// The row expected for a starting URL that no run has visited: marked as starting, relevance 0,
// and the stamp text that stands for a link not yet searched.
LinkRow starting(const char* url) {
    return LinkRow{QString::fromLatin1(url), true, 0, test::NeverSearchedText};
}

class SaveSearch : public test::NewSearchFixture {
protected:
    // The name goes into the path unchanged, without trimming or escaping, so the tests with odd
    // names look for exactly what was entered.
    QString searchPath(const QString& name) const { return folder.file(name + ".mdb"); }

    // A name, two starting URLs and two keywords, ready to save.
    void fillIn(const QString& name) {
        // The first URL has no scheme and the second has one, so a save after this covers both the
        // completed form and the one kept as typed.
        setName(name);
        addURL(QStringLiteral("example.com"));
        addURL(QStringLiteral("https://secure.example.org/start"));
        addKeyword(QStringLiteral("spider"), QStringLiteral("7"));
        addKeyword(QStringLiteral("web"), QStringLiteral("10"));
    }
    static std::vector<LinkRow> filledLinks() {
        return {starting("http://example.com"), starting("https://secure.example.org/start")};
    }
    // The priorities typed as the texts "7" and "10" are expected back as numbers, again in the
    // order of entry.
    static std::vector<KeywordRow> filledKeywords() {
        return {{QStringLiteral("spider"), 7}, {QStringLiteral("web"), 10}};
    }

    // The one message shown, which must begin with "Save search: ".
    QString failureDescription() {
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and do not
        // compile in a function that returns a QString. The check for an empty list below
        // therefore has to guard the call of back().
        EXPECT_EQ(toolkit().messages().size(), 1u);
        if (toolkit().messages().empty())
            return {};
        const ui::RecordedMessage& message = toolkit().messages().back();
        EXPECT_EQ(message.title, ui::ProgramName);
        EXPECT_EQ(message.buttons, ui::MessageButtons::Ok);
        EXPECT_TRUE(message.text.startsWith(QStringLiteral("Save search: ")))
            << message.text.toStdString();
        // 13 is the length of "Save search: " with its trailing blank, so what remains is the
        // reason alone.
        return message.text.mid(13);
    }

    // The state after a save that was refused or failed: the entries are there to be corrected and
    // no saved path is reported. The lists are only checked for being non-empty, since callers
    // enter different numbers of URLs and keywords.
    void expectStillOpenWithItsContents(const QString& name) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->txtSearchName->text(), name);
        EXPECT_GT(window->lstURL->count(), 0);
        EXPECT_GT(window->lstKeywords->count(), 0);
        EXPECT_TRUE(window->savedSearch().isEmpty());
    }
};

TEST_F(SaveSearch, WritesTheStartingURLsAndKeywordsAndLoadsTheSearch) {
    fillIn(QStringLiteral("spiders"));
    save();
    const QString path = searchPath(QStringLiteral("spiders"));
    EXPECT_TRUE(toolkit().messages().empty());
    EXPECT_FALSE(window->isVisible());
    // The path is reported although the window is already hidden; whoever opened the window can
    // still ask it which search was saved.
    EXPECT_EQ(window->savedSearch(), path);
    EXPECT_EQ(test::readLinks(path), filledLinks());
    EXPECT_EQ(test::readKeywords(path), filledKeywords());
    // The file is closed: no journal or other side file is left beside it.
    EXPECT_EQ(filesIn(folder.path()),
              (QStringList{QStringLiteral("spiders.mdb"), QStringLiteral("template.mdb")}));
    // Made like a copy of the template, not with the private mode of a scratch file.
    EXPECT_EQ(QFileInfo(path).permissions(),
              QFileInfo(folder.file(QStringLiteral("template.mdb"))).permissions());
}

// Blanks between digits are skipped ("1 0" gives 10), &H starts a hexadecimal number (&HA gives
// 10), and reading stops at the first character that does not fit ("7abc" gives 7). The same
// keyword entered twice stays two rows, whereas a repeated starting URL makes the save fail.
TEST_F(SaveSearch, StoresEachPriorityTextAsTheNumberItBeginsWith) {
    setName(QStringLiteral("priorities"));
    addURL(QStringLiteral("example.com"));
    addKeyword(QStringLiteral("twice"), QStringLiteral("2"));
    addKeyword(QStringLiteral("twice"), QStringLiteral("2"));
    addKeyword(QStringLiteral("spaced"), QStringLiteral("1 0"));
    addKeyword(QStringLiteral("hex"), QStringLiteral("&HA"));
    addKeyword(QStringLiteral("lettered"), QStringLiteral("7abc"));
    save();
    EXPECT_TRUE(toolkit().messages().empty());
    EXPECT_EQ(test::readKeywords(searchPath(QStringLiteral("priorities"))),
              (std::vector<KeywordRow>{{QStringLiteral("twice"), 2},
                                       {QStringLiteral("twice"), 2},
                                       {QStringLiteral("spaced"), 10},
                                       {QStringLiteral("hex"), 10},
                                       {QStringLiteral("lettered"), 7}}));
}

// The list shows "keyword:priority" for every keyword, so a keyword holding ":" cannot be told
// from its priority in that text; it is stored whole, with the priority typed beside it.
TEST_F(SaveSearch, KeywordsHoldingColonsAreStoredWholeWithTheirPriority) {
    // The entry ":" with "12" shows that a priority can already change when the keyword is added:
    // the list gets "::5" and 5 is stored. "7abc" stays in the list as typed and becomes 7 only in
    // the file.
    const struct {
        const char* keyword;
        const char* priority; // as typed
        const char* shown;    // the list's entry
        int importance;
    } cases[] = {
        {"std::vector", "8", "std::vector:8", 8},
        {"http:", "5", "http::5", 5},
        {"c++:9", "4", "c++:9:4", 4},
        {"a:b", "3", "a:b:3", 3},
        {":", "12", "::5", 5},
        {"ratio:", "7abc", "ratio::7abc", 7},
    };
    setName(QStringLiteral("colons"));
    addURL(QStringLiteral("example.com"));
    std::vector<QString> shown;
    std::vector<KeywordRow> stored;
    // Both expectations grow in the order of entry, so the comparisons below also check that
    // neither the list nor the file reorders the keywords.
    for (const auto& item : cases) {
        addKeyword(QString::fromLatin1(item.keyword), QString::fromLatin1(item.priority));
        shown.push_back(QString::fromLatin1(item.shown));
        stored.push_back({QString::fromLatin1(item.keyword), item.importance});
    }
    EXPECT_EQ(itemsOf(*window->lstKeywords), shown);
    save();
    EXPECT_TRUE(toolkit().messages().empty());
    EXPECT_EQ(window->savedSearch(), searchPath(QStringLiteral("colons")));
    EXPECT_EQ(test::readKeywords(searchPath(QStringLiteral("colons"))), stored);
    // Compared a second time after the save, because storing the keywords must leave the list's
    // entries as they were.
    EXPECT_EQ(itemsOf(*window->lstKeywords), shown);
}

// Cancel keeps the keywords as entered, not only the list's text, for the next showing.
TEST_F(SaveSearch, KeywordsKeptByCancelAreSavedAsEntered) {
    setName(QStringLiteral("kept"));
    addURL(QStringLiteral("example.com"));
    addKeyword(QStringLiteral("std::vector"), QStringLiteral("8"));
    QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
    ASSERT_FALSE(window->isVisible());
    // Had closing marked the window for deletion, it would be gone after this call. The ASSERT
    // that follows stops the test before a null window is used.
    test::discardClosedWindows();
    ASSERT_FALSE(window.isNull());

    // Neither the name, the URL nor the first keyword is entered again, so the save below succeeds
    // only with what was kept through Cancel.
    window->show();
    // With no priority given the keyword gets 5, hence the entry "http::5": the keyword's own
    // colon followed by the separator.
    addKeyword(QStringLiteral("http:"), QString());
    EXPECT_EQ(itemsOf(*window->lstKeywords),
              (std::vector<QString>{QStringLiteral("std::vector:8"), QStringLiteral("http::5")}));
    save();
    EXPECT_TRUE(toolkit().messages().empty());
    EXPECT_EQ(test::readKeywords(searchPath(QStringLiteral("kept"))),
              (std::vector<KeywordRow>{{QStringLiteral("std::vector"), 8},
                                       {QStringLiteral("http:"), 5}}));
}

TEST_F(SaveSearch, AnsweringNoToOverwriteLeavesTheFileAndReturnsToTheName) {
    const QString path = searchPath(QStringLiteral("old"));
    test::makeSearchFile(path, {starting("http://old.example/")}, {{QStringLiteral("old"), 3}});
    // Comparing the file's bytes catches any write, even one that would leave the same rows
    // behind.
    const QByteArray before = bytesOf(path);
    fillIn(QStringLiteral("old"));
    // Focus is moved away from the name first; otherwise the later check that it returned there
    // could pass without the save doing anything.
    window->lstURL->setFocus();
    toolkit().answerMessage(ui::MessageAnswer::No);
    save();
    ASSERT_EQ(toolkit().messages().size(), 1u);
    EXPECT_EQ(toolkit().messages()[0].text,
              QStringLiteral("A search named old already exists. Overwrite it?"));
    EXPECT_EQ(toolkit().messages()[0].title, QStringLiteral("Overwrite Search?"));
    EXPECT_EQ(toolkit().messages()[0].buttons, ui::MessageButtons::YesNoDefaultNo);
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(window->focusWidget(), window->txtSearchName);
    expectStillOpenWithItsContents(QStringLiteral("old"));
    EXPECT_EQ(filesIn(folder.path()),
              (QStringList{QStringLiteral("old.mdb"), QStringLiteral("template.mdb")}));
}

TEST_F(SaveSearch, AnsweringYesReplacesTheSearchWithExactlyTheNewRows) {
    const QString path = searchPath(QStringLiteral("old"));
    test::makeSearchFile(path, {starting("http://old.example/"), starting("http://example.com")},
                         {{QStringLiteral("old"), 3}});
    fillIn(QStringLiteral("old"));
    toolkit().answerMessage(ui::MessageAnswer::Yes);
    save();
    ASSERT_EQ(toolkit().messages().size(), 1u);
    EXPECT_EQ(toolkit().messages()[0].title, QStringLiteral("Overwrite Search?"));
    EXPECT_EQ(window->savedSearch(), path);
    EXPECT_EQ(test::readLinks(path), filledLinks());
    EXPECT_EQ(test::readKeywords(path), filledKeywords());
}

TEST_F(SaveSearch, SavingAgainAfterASaveAsksAndReplacesWithTheKeptEntries) {
    fillIn(QStringLiteral("again"));
    save();
    ASSERT_FALSE(window->isVisible());
    const QString path = searchPath(QStringLiteral("again"));
    // Stands for a page found by a run after the first save: not a starting link, relevance 4,
    // already visited. Replacing the search has to drop it.
    test::addLinks(path, {LinkRow{QStringLiteral("http://found.example/"), false, 4,
                                  QStringLiteral("2024-05-01 10:00:00")}});
    // Without this, the last check of savedSearch could be met by the path remaining from the
    // first save.
    window->forgetSaved();

    window->show();
    EXPECT_EQ(window->txtSearchName->text(), QStringLiteral("again"));
    // Still two entries: the window shows what was typed into it, not the three links the file
    // holds by now.
    EXPECT_EQ(itemsOf(*window->lstURL).size(), 2u);
    toolkit().answerMessage(ui::MessageAnswer::Yes);
    save();
    ASSERT_EQ(toolkit().messages().size(), 1u);
    EXPECT_EQ(toolkit().messages()[0].text,
              QStringLiteral("A search named again already exists. Overwrite it?"));
    EXPECT_EQ(test::readLinks(path), filledLinks());
    EXPECT_EQ(window->savedSearch(), path);
}

// A run that was killed leaves its journal beside the search; replaying it into the new file
// would bring the earlier search's pages back over the new ones.
TEST_F(SaveSearch, JournalOfTheReplacedSearchIsNotReplayedIntoTheNewOne) {
    const QString path = searchPath(QStringLiteral("crashed"));
    test::makeSearchFile(path, {starting("http://old.example/")}, {{QStringLiteral("old"), 3}});
    {
        // As the deleter of the unique_ptr below, this closes the connection also when a failing
        // ASSERT leaves the test early.
        struct Close {
            void operator()(sqlite3* db) const { sqlite3_close(db); }
        };
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        std::unique_ptr<sqlite3, Close> db(raw);
        // In this mode SQLite appends changes to a "-wal" file beside the database and moves them
        // into the database later, so the row inserted next exists at first only in the journal.
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "INSERT INTO links VALUES ('http://stale.example/', 0, 9, "
                               "'2024-05-01 10:00:00')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // What a killed program leaves: the file and its journal as they stood.
        QFile::remove(path + ".crash");
        // QFile::copy does not overwrite an existing file, so leftovers under the target names
        // have to go first.
        QFile::remove(path + "-wal.crash");
        // Both copies are taken while the connection is open. Closing the last connection moves
        // the journal's content into the database and deletes the journal, which would leave
        // nothing to replay.
        ASSERT_TRUE(QFile::copy(path, path + ".crash"));
        ASSERT_TRUE(QFile::copy(path + "-wal", path + "-wal.crash"));
    }
    // By now the close has written the stale row into this file itself. Putting the earlier copy
    // in its place returns the row to the journal alone.
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + ".crash", path));
    // SQLite looks for a journal under the database's exact name plus "-wal", so it would ignore
    // the copy under any other name.
    ASSERT_TRUE(QFile::rename(path + "-wal.crash", path + "-wal"));

    fillIn(QStringLiteral("crashed"));
    toolkit().answerMessage(ui::MessageAnswer::Yes);
    save();
    EXPECT_EQ(window->savedSearch(), path);
    EXPECT_EQ(test::readLinks(path), filledLinks());
    EXPECT_EQ(test::readKeywords(path), filledKeywords());
}

// The text is compared to the letter, including the blanks beside the line breaks.
TEST_F(SaveSearch, MissingTemplateShowsTheThreeLineMessageAndCreatesNothing) {
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("template.mdb"))));
    fillIn(QStringLiteral("lost"));
    save();
    ASSERT_EQ(toolkit().messages().size(), 1u);
    EXPECT_EQ(toolkit().messages()[0].text,
              QStringLiteral("The search database template file 'TEMPLATE.MDB' \r\n"
                             " cannot be found. This file must be present \r\n"
                             "in the program folder."));
    EXPECT_EQ(toolkit().messages()[0].title, ui::ProgramName);
    EXPECT_EQ(toolkit().messages()[0].buttons, ui::MessageButtons::Ok);
    expectStillOpenWithItsContents(QStringLiteral("lost"));
    // Not even the template is left in this test, so the folder has to be empty rather than equal
    // to OnlyTheTemplate.
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

TEST_F(SaveSearch, StartingURLEnteredTwiceFailsAndKeepsTheEarlierSearch) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier);
        const QString path = searchPath(QStringLiteral("twice"));
        if (earlier)
            test::makeSearchFile(path, {starting("http://old.example/")},
                                 {{QStringLiteral("old"), 3}});
        const QByteArray before = bytesOf(path);
        // Both passes use the same window, and the failed save of the first leaves its entries and
        // message in place; without clearing them the second pass would count both.
        window->lstURL->clear();
        window->lstKeywords->clear();
        toolkit().clearMessages();
        setName(QStringLiteral("twice"));
        addURL(QStringLiteral("example.com"));
        addURL(QStringLiteral("http://example.com"));
        addKeyword(QStringLiteral("word"), QStringLiteral("5"));
        // The question comes up only when a file of that name exists, so an answer is queued only
        // for that pass.
        if (earlier)
            toolkit().answerMessage(ui::MessageAnswer::Yes);
        save();
        // After the overwrite question, if any, the failure.
        const auto& shown = toolkit().messages();
        // One message for the failure, plus the question when there was an earlier search. ASSERT,
        // because back() on an empty list is undefined.
        ASSERT_EQ(shown.size(), earlier ? 2u : 1u);
        EXPECT_TRUE(shown.back().text.startsWith(QStringLiteral("Save search: ")));
        expectStillOpenWithItsContents(QStringLiteral("twice"));
        EXPECT_EQ(bytesOf(path), before);
        const QStringList expected =
            earlier ? QStringList{QStringLiteral("template.mdb"), QStringLiteral("twice.mdb")}
                    : OnlyTheTemplate;
        EXPECT_EQ(filesIn(folder.path()), expected);
    }
}

TEST_F(SaveSearch, NamesThatArePathsAreRefusedWithTheReason) {
    // Each reason is the fragment the message has to contain: the offending character in quotes,
    // NUL by its name, or the whole name for "." and "..".
    const struct {
        QString name;
        const char* reason;
    } cases[] = {
        {QStringLiteral("a/b"), "\"/\""},
        {QStringLiteral("../escaped"), "\"/\""},
        {QStringLiteral("a\\b"), "\"\\\""},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), "NUL"},
        {QStringLiteral("."), "\".\""},
        {QStringLiteral(".."), "\"..\""},
    };
    // Entered once for all names, because a refused save leaves the lists filled and only the name
    // changes from case to case.
    addURL(QStringLiteral("example.com"));
    addKeyword(QStringLiteral("word"), QStringLiteral("5"));
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name.toStdString());
        toolkit().clearMessages();
        window->txtSearchName->setText(item.name);
        save();
        const QString description = failureDescription();
        EXPECT_TRUE(description.contains(QString::fromLatin1(item.reason)))
            << description.toStdString();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->savedSearch().isEmpty());
        EXPECT_EQ(filesIn(folder.path()), OnlyTheTemplate);
    }
    // "../escaped" would land in the parent folder, which the listing of the test's own folder
    // does not cover.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/../escaped.mdb")));
}

// Three blanks are neither trimmed nor taken for a missing name; the file is called "   .mdb".
TEST_F(SaveSearch, NameOfBlanksIsAFileName) {
    fillIn(QStringLiteral("   "));
    save();
    EXPECT_TRUE(toolkit().messages().empty());
    EXPECT_EQ(window->savedSearch(), searchPath(QStringLiteral("   ")));
    EXPECT_EQ(test::readLinks(window->savedSearch()), filledLinks());
}

TEST_F(SaveSearch, TooLongANameFailsWithTheSystemsReasonAndLeavesNothing) {
    // 300 letters exceed the 255 bytes that common file systems allow for one name, so the
    // operating system refuses the file and not a check of the name's characters.
    fillIn(QString(300, u'n'));
    save();
    const QString description = failureDescription();
    EXPECT_TRUE(description.contains(QStringLiteral("File name too long")))
        << description.toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->savedSearch().isEmpty());
    EXPECT_EQ(filesIn(folder.path()), OnlyTheTemplate);
}

} // namespace
