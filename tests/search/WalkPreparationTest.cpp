// What a best-first run reads from the search file before its first visit: the promise rows
// made whole again after any writer changed the links, and the visits the walk learns from.
#include "store/Connection.h"
#include "store/PromiseTable.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace spindrel::test {
namespace {

const QString Visited = QStringLiteral("2026-12-01 10:00:00");

QString linkUrl(int row) {
    return QStringLiteral("http://127.0.0.1:9/f%1/page-%2.html").arg(row % 3).arg(row);
}

// Rows 1 to count; those that visited says are stamped, with relevance row % 5.
std::vector<LinkRow> numberedLinks(int count, const std::function<bool(int row)>& visited) {
    std::vector<LinkRow> links;
    for (int row = 1; row <= count; ++row)
        links.push_back({linkUrl(row), row == 1, visited(row) ? row % 5 : 0,
                         visited(row) ? Visited : NeverSearchedText});
    return links;
}

void prepare(const QString& path) {
    store::Connection connection;
    connection.Mode = store::OpenMode::Write;
    connection.Open(path);
    store::PrepareBestFirstWalk(connection);
}

class WalkPreparation : public ::testing::Test {
protected:
    ProgramFolder folder;
    QString file = folder.file(QStringLiteral("walk.mdb"));
};

// An edit of the links by another writer after the rows were made whole, and the rows'
// places that the next preparation leaves.
struct LinksEdit {
    const char* name;
    const char* sql;
    std::vector<int> places;
};

void PrintTo(const LinksEdit& edit, std::ostream* out) {
    *out << edit.name;
}

class WalkPreparationAfter : public WalkPreparation,
                             public ::testing::WithParamInterface<LinksEdit> {};

TEST_P(WalkPreparationAfter, TheRowsAreThoseOfTheUnvisitedLinksAndKeepTheirPromise) {
    // Rows 1, 2 and 5 visited; 3, 4 and 6 not.
    makeSearchFile(file, numberedLinks(6, [](int row) { return row == 1 || row == 2 || row == 5; }),
                   {{QStringLiteral("amber"), 5}});
    prepare(file);
    execSql(file, QStringLiteral("UPDATE promise SET promise = 10 * place, found = 10 * place"));
    execSql(file, QString::fromUtf8(GetParam().sql));
    prepare(file);
    std::vector<std::vector<QString>> expected;
    for (const int place : GetParam().places)
        expected.push_back({QString::number(place), linkUrl(place)});
    EXPECT_EQ(queryRows(file, "SELECT place, URL FROM promise ORDER BY place"), expected);
    // A row there before keeps its promise; one added has none.
    for (const std::vector<QString>& row :
         queryRows(file, "SELECT place, promise FROM promise ORDER BY place")) {
        const int place = row[0].toInt();
        const bool before = place == 3 || place == 4 || place == 6;
        EXPECT_EQ(row[1].toInt(), before ? 10 * place : 0) << "place " << place;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, WalkPreparationAfter,
    ::testing::Values(
        LinksEdit{"Nothing", "SELECT 1", {3, 4, 6}},
        LinksEdit{"ALinkAdded",
                  "INSERT INTO links VALUES ('http://127.0.0.1:9/f1/page-7.html', 0, 0, "
                  "'1900-01-01 00:00:00')",
                  {3, 4, 6, 7}},
        LinksEdit{"ALinkVisited",
                  "UPDATE links SET searched = '2026-12-02 10:00:00' WHERE rowid = 4",
                  {3, 6}},
        LinksEdit{"AVisitedLinkMadeUnvisited",
                  "UPDATE links SET searched = '1900-01-01 00:00:00' WHERE rowid = 2",
                  {2, 3, 4, 6}},
        LinksEdit{"AStampThatCannotBeRead",
                  "UPDATE links SET searched = 'soon' WHERE rowid = 5",
                  {3, 4, 5, 6}},
        // The count stays.
        LinksEdit{"ALinkVisitedAndOneAdded",
                  "UPDATE links SET searched = '2026-12-02 10:00:00' WHERE rowid = 3; INSERT INTO "
                  "links VALUES ('http://127.0.0.1:9/f1/page-7.html', 0, 0, '1900-01-01 "
                  "00:00:00')",
                  {4, 6, 7}},
        // The count and the sum of the rows stay: 2 + 5 = 3 + 4.
        LinksEdit{"TwoVisitedAndTwoMadeUnvisited",
                  "UPDATE links SET searched = CASE WHEN rowid IN (2, 5) THEN '1900-01-01 "
                  "00:00:00' ELSE '2026-12-02 10:00:00' END WHERE rowid IN (2, 3, 4, 5)",
                  {2, 5, 6}},
        LinksEdit{"ALinkTakenOut", "DELETE FROM links WHERE rowid = 6", {3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// A search file's links and walk rows, and the visits the walk learns from, in their order.
struct WalkFile {
    const char* name;
    int links;
    std::function<bool(int row)> visited;
    // The walk's rows, in visit order, by their place; each found on the row before it.
    std::vector<int> logged;
    const char* edit;
    std::vector<int> learnt;
};

void PrintTo(const WalkFile& walk, std::ostream* out) {
    *out << walk.name;
}

class WalkVisits : public WalkPreparation, public ::testing::WithParamInterface<WalkFile> {};

TEST_P(WalkVisits, AreTheVisitedLinksNoWalkRowNamesInTableOrderThenTheWalksRows) {
    const WalkFile& walk = GetParam();
    makeSearchFile(file, numberedLinks(walk.links, walk.visited), {{QStringLiteral("amber"), 5}});
    prepare(file);
    std::string rows;
    for (std::size_t i = 0; i < walk.logged.size(); ++i)
        rows += (i == 0 ? "" : ", ") + ("(" + std::to_string(walk.logged[i]) + ", " +
                                        std::to_string(i == 0 ? 0 : walk.logged[i - 1]) + ", " +
                                        std::to_string(walk.logged[i] % 5) + ")");
    if (!rows.empty())
        execSql(file, QString::fromStdString("INSERT INTO walk VALUES " + rows));
    execSql(file, QString::fromUtf8(walk.edit));
    store::Connection connection;
    connection.Mode = store::OpenMode::Read;
    connection.Open(file);
    std::vector<std::tuple<std::int64_t, QString, std::int64_t, std::int32_t>> learnt;
    store::ForEachWalkVisit(connection, [&](std::int64_t place, const QString& url,
                                            std::int64_t finder, std::int32_t relevance) {
        learnt.emplace_back(place, url, finder, relevance);
    });
    std::vector<std::tuple<std::int64_t, QString, std::int64_t, std::int32_t>> expected;
    const std::size_t unlogged = walk.learnt.size() - walk.logged.size();
    for (std::size_t i = 0; i < walk.learnt.size(); ++i) {
        const int place = walk.learnt[i];
        const bool logged = i >= unlogged;
        const std::size_t at = i - unlogged;
        expected.emplace_back(place, linkUrl(place), logged && at > 0 ? walk.logged[at - 1] : 0,
                              place % 5);
    }
    EXPECT_EQ(learnt, expected);
}

std::vector<int> rowsWhere(int count, const std::function<bool(int row)>& keep) {
    std::vector<int> rows;
    for (int row = 1; row <= count; ++row)
        if (keep(row))
            rows.push_back(row);
    return rows;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Many stretches of rows between the walk's: every third row visited without a walk row.
const int Many = 30000;
const std::vector<int> ManyLogged = rowsWhere(Many, [](int row) { return row % 3 == 1; });

INSTANTIATE_TEST_SUITE_P(
    Files, WalkVisits,
    ::testing::Values(
        WalkFile{"NothingVisited", 4, [](int) { return false; }, {}, "SELECT 1", {}},
        WalkFile{"VisitedInTableOrder",
                 6,
                 [](int row) { return row != 3 && row != 6; },
                 {},
                 "SELECT 1",
                 {1, 2, 4, 5}},
        WalkFile{"EveryVisitLogged",
                 6,
                 [](int row) { return row != 3; },
                 {5, 1, 6, 2, 4},
                 "SELECT 1",
                 {5, 1, 6, 2, 4}},
        WalkFile{"SomeLogged",
                 8,
                 [](int row) { return row != 3; },
                 {7, 2},
                 "SELECT 1",
                 {1, 4, 5, 6, 8, 7, 2}},
        // The first and last rows visited without a walk row, at the ends of the table.
        WalkFile{"UnloggedAtBothEnds",
                 9,
                 [](int row) { return row != 5; },
                 {2, 3, 4, 6, 7, 8},
                 "SELECT 1",
                 {1, 9, 2, 3, 4, 6, 7, 8}},
        // Rows taken out, a row below 1, an unreadable stamp, a walk row of a link made
        // unvisited, and a link whose URL is no text.
        WalkFile{
            "AnyWriter",
            10,
            [](int row) { return row != 9; },
            {6, 8},
            "DELETE FROM links WHERE rowid IN (2, 7); INSERT INTO links (rowid, URL, "
            "starting, relevance, searched) VALUES (-5, 'http://127.0.0.1:9/f-2/page--5.html', "
            "0, 0, '2026-12-01 10:00:00'); UPDATE links SET searched = 'soon' WHERE rowid = "
            "4; UPDATE links SET searched = '1900-01-01 00:00:00' WHERE rowid = 8; UPDATE "
            "links SET URL = CAST(URL AS BLOB) WHERE rowid = 10",
            {-5, 1, 3, 5, 6, 8}},
        WalkFile{"ManyStretches", Many, [](int row) { return row % 3 != 0; }, ManyLogged,
                 "SELECT 1",
                 joined(rowsWhere(Many, [](int row) { return row % 3 == 2; }), ManyLogged)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
