#pragma once

#include "crawl/PageVisit.h"
#include "fetch/Inet.h"
#include "store/Connection.h"
#include "store/Globals.h"
#include "store/Recordset.h"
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

struct Keyword {
    QString word;
    std::int16_t importance;
};

// A search file opened as the crawl opens it, with rsLinks on the link being visited and that
// link stamped, so that one page visit can be run and its effects read from the file.
class PageVisitFixture : public ::testing::Test {
protected:
    ProgramFolder folder;
    LoopbackServer server;
    fetch::Fetcher inet{folder.toolkit()};
    QString file = folder.file(QStringLiteral("visit.mdb"));

    // The stamp the visited link carries, as the file stores it.
    static QString stampText() { return QStringLiteral("2024-05-06 07:08:09"); }

    // A starting link that no visit has taken yet.
    static LinkRow start(const QString& url, int relevance = 0) {
        return {url, true, relevance, NeverSearchedText};
    }

    void prepare(const std::vector<LinkRow>& links, int connectionTimeout = 10) {
        makeSearchFile(file, links, {});
        Globals::dbConn = std::make_shared<store::Connection>();
        Globals::dbConn->ConnectionString =
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.3.51;Persist Security Info = false;"
                           "Data Source = ") +
            file;
        Globals::dbConn->ConnectionTimeout = connectionTimeout;
        Globals::dbConn->CursorLocation = 1;
        Globals::dbConn->Open(QString(), QString(), QString(), -1);
        Globals::rsLinks = std::make_shared<store::Recordset>();
        Globals::rsLinks->Open(QStringLiteral("Select * from links"), Globals::dbConn, 2, 3, 1);
    }

    // Moves rsLinks onto the link, stamps it as the crawl does, and visits it.
    void visit(const QString& url, const std::vector<Keyword>& keywords) {
        store::Recordset& links = *Globals::rsLinks;
        links.MoveFirst();
        while (!links.Eof() && links.Fields(QStringLiteral("URL")).toString() != url)
            links.MoveNext();
        ASSERT_FALSE(links.Eof()) << url.toStdString();
        links.Collect(QStringLiteral("searched"),
                      QDateTime::fromString(stampText(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        std::vector<QString> words(1);
        std::vector<std::int16_t> importances(1, 0);
        for (const Keyword& keyword : keywords) {
            words.push_back(keyword.word);
            importances.push_back(keyword.importance);
        }
        crawl::VisitPage(url, words, importances, inet, folder.toolkit());
    }

    // Moves off the visited row, which stores what it still holds, and releases the search.
    void finish() {
        Globals::rsLinks->MoveFirst();
        Globals::rsLinks.reset();
        Globals::dbConn.reset();
    }

    std::vector<QString> messageTexts() {
        std::vector<QString> texts;
        for (const ui::RecordedMessage& message : folder.toolkit().messages())
            texts.push_back(message.text);
        return texts;
    }
};

} // namespace spindrel::test
