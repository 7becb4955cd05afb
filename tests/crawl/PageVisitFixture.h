#pragma once

#include "crawl/CrawlEngine.h"
#include "crawl/PageVisit.h"
#include "fetch/Fetcher.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <QDateTime>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spindrel::test {

// What PRAGMA integrity_check says about a file: "ok" for a sound one.
inline std::string integrityOf(const QString& path) {
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    sqlite3* rawDb = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &rawDb, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, Close> db(rawDb);
    if (rc != SQLITE_OK)
        return "cannot open";
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(rawDb, "PRAGMA integrity_check", -1, &rawStatement, nullptr) !=
        SQLITE_OK)
        return sqlite3_errmsg(rawDb);
    std::unique_ptr<sqlite3_stmt, Finalize> statement(rawStatement);
    std::string result;
    while (sqlite3_step(rawStatement) == SQLITE_ROW) {
        if (!result.empty())
            result += '\n';
        result += reinterpret_cast<const char*>(sqlite3_column_text(rawStatement, 0));
    }
    return result;
}

// The word and a blank, count times.
inline std::string repeated(const std::string& word, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += word + ' ';
    return text;
}

using search::Keyword;

// A search file opened as the crawl opens it, walked to the link being visited and that link
// stamped, so that one page visit can be run, stored as the crawl stores it, and its effects
// read from the file.
class PageVisitFixture : public ::testing::Test {
protected:
    ProgramFolder folder;
    LoopbackServer server;
    fetch::Fetcher inet;
    search::SearchFile search;
    QString file = folder.file(QStringLiteral("visit.mdb"));

    // The stamp the visited link carries, as the file stores it.
    static QString stampText() { return QStringLiteral("2024-05-06 07:08:09"); }

    // A starting link that no visit has taken yet.
    static LinkRow start(const QString& url, int relevance = 0) {
        return {url, true, relevance, NeverSearchedText};
    }

    void prepare(const std::vector<LinkRow>& links, int connectionTimeout = 10) {
        makeSearchFile(file, links, {});
        search.open(file, store::OpenMode::Write, connectionTimeout);
        search.openWalk();
    }

    // Walks to the link as the crawl does (it must be the first unvisited one), stamps it,
    // visits it and stores what the visit found.
    void visit(const QString& url, const std::vector<Keyword>& keywords) {
        search.toFirstLink();
        if (!search.currentIsUnvisited())
            search.toNextUnvisited();
        ASSERT_FALSE(search.atEnd()) << url.toStdString();
        ASSERT_EQ(search.currentUrl(), url);
        search.stampCurrent(
            QDateTime::fromString(stampText(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        const crawl::VisitResult found = crawl::VisitPage(url, keywords, inet, folder.toolkit());
        crawl::StoreVisit(search, found, folder.toolkit());
    }

    // Moves off the visited link, which stores what it still holds, and closes the search.
    void finish() {
        search.toFirstLink();
        search = search::SearchFile();
    }

    std::vector<QString> messageTexts() {
        std::vector<QString> texts;
        for (const ui::RecordedMessage& message : folder.toolkit().messages())
            texts.push_back(message.text);
        return texts;
    }
};

} // namespace spindrel::test
