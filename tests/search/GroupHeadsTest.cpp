// The best rows of a group kept for reading ahead: always the group's first rows in the walk's
// order, whatever rows join it or leave it, and a best-first walk that keeps them so reads
// ahead and visits exactly as one that reads a changed group again; a link found again keeps
// the most any page said of it.
#include "search/GroupHeads.h"

#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

// A row of the group as the table holds it: its promise and its place.
struct Row {
    std::int32_t promise = 0;
    std::int64_t place = 0;
};

// A change of the group: a row that joins it, or one that leaves it (promise unused).
struct Change {
    enum Kind { Add, Remove } kind = Add;
    Row row;
};

struct HeadsCase {
    std::string name;
    std::vector<Row> read; // what the read gave, in walk order
    std::size_t asked = 0; // how many rows it asked for
    std::vector<Change> changes;
    std::vector<std::int64_t> places; // the places held after the changes, in order
    bool complete = false;            // and whether they are the whole group
};

void PrintTo(const HeadsCase& c, std::ostream* out) {
    *out << c.name;
}

store::PromisedLink linkOf(const Row& row) {
    return store::PromisedLink{row.place, QStringLiteral("http://h/%1").arg(row.place),
                               row.promise};
}

class HeadsOfAGroup : public ::testing::TestWithParam<HeadsCase> {};

TEST_P(HeadsOfAGroup, HoldTheGroupsFirstRowsInTheWalksOrder) {
    const HeadsCase& c = GetParam();
    search::GroupHeads heads;
    std::vector<store::PromisedLink> read;
    for (const Row& row : c.read)
        read.push_back(linkOf(row));
    heads.keep(7, std::move(read), c.asked);
    for (const Change& change : c.changes) {
        if (change.kind == Change::Add)
            heads.added(7, linkOf(change.row));
        else
            heads.removed(7, change.row.place);
        // Another group's changes leave this one as it is.
        heads.added(8, linkOf(Row{1000, 1000}));
        heads.removed(8, c.read.empty() ? 0 : c.read.front().place);
    }
    const search::GroupHeads::Rows* rows = heads.find(7);
    ASSERT_NE(rows, nullptr);
    std::vector<std::int64_t> places;
    for (const store::PromisedLink& link : rows->links) {
        places.push_back(link.place);
        EXPECT_EQ(link.url, QStringLiteral("http://h/%1").arg(link.place));
    }
    EXPECT_EQ(places, c.places);
    EXPECT_EQ(rows->complete, c.complete);
    EXPECT_EQ(heads.find(8), nullptr);
}

using C = Change;
INSTANTIATE_TEST_SUITE_P(
    Changes, HeadsOfAGroup,
    ::testing::Values(
        HeadsCase{"ARowBeforeTheLastHeldJoinsInOrder",
                  {{50, 1}, {40, 2}, {30, 3}},
                  3,
                  {C{C::Remove, {0, 2}}, C{C::Add, {35, 9}}},
                  {1, 9, 3},
                  false},
        HeadsCase{"ARowAfterTheLastOfAListShortOfItsGroupStaysOut",
                  {{50, 1}, {40, 2}, {30, 3}},
                  3,
                  {C{C::Remove, {0, 2}}, C{C::Add, {10, 9}}, C{C::Add, {30, 4}}},
                  {1, 3},
                  false},
        HeadsCase{"AListOfTheWholeGroupTakesARowAtItsEnd",
                  {{50, 1}, {40, 2}},
                  3,
                  {C{C::Add, {10, 9}}},
                  {1, 2, 9},
                  true},
        HeadsCase{"AnEmptyGroupTakesItsFirstRow", {}, 2, {C{C::Add, {0, 4}}}, {4}, true},
        HeadsCase{"EqualPromisesGoInTableOrder",
                  {{50, 1}, {40, 4}, {30, 6}},
                  6,
                  {C{C::Add, {40, 2}}, C{C::Add, {40, 5}}, C{C::Add, {50, 3}}},
                  {1, 3, 2, 4, 5, 6},
                  true},
        HeadsCase{"AVisitedRowLeavesAndARaisedOneMovesUp",
                  {{50, 1}, {40, 2}, {30, 3}, {20, 4}},
                  5,
                  {C{C::Remove, {0, 2}}, C{C::Remove, {0, 4}}, C{C::Add, {60, 4}}},
                  {4, 1, 3},
                  true},
        HeadsCase{"ARaisedRowThatWasNotReadJoinsWhereItNowStands",
                  {{50, 1}, {40, 2}},
                  2,
                  {C{C::Remove, {0, 8}}, C{C::Add, {45, 8}}},
                  {1, 8},
                  false},
        HeadsCase{"AListThatGrowsPastWhatWasAskedDropsItsLastAndNoLongerHoldsItsGroup",
                  {{50, 1}, {40, 2}},
                  3,
                  {C{C::Add, {60, 3}}, C{C::Add, {55, 4}}, C{C::Add, {0, 5}}},
                  {3, 4, 1},
                  false},
        HeadsCase{"AListEmptiedOfTheRowsReadTakesNoneUntilReadAgain",
                  {{50, 1}},
                  1,
                  {C{C::Remove, {0, 1}}, C{C::Add, {90, 2}}},
                  {},
                  false}),
    [](const ::testing::TestParamInfo<HeadsCase>& info) { return info.param.name; });

// A scripted best-first walk over one file: every visit reads ahead, finds new links in the
// groups of a few hosts and folders, finds earlier ones again with more to say of them, and
// comes to a relevance. What it reads ahead and the visits it makes, in order.
struct WalkScript {
    std::string name;
    std::uint32_t seed = 1;
    int hosts = 1;
    int folders = 3;
    std::size_t ahead = 32; // links read ahead at each visit
    int visits = 60;
};

void PrintTo(const WalkScript& s, std::ostream* out) {
    *out << s.name;
}

class ScriptedWalk : public ::testing::TestWithParam<WalkScript> {
protected:
    ProgramFolder folder;

    struct Walked {
        std::vector<QString> visits;
        std::vector<std::vector<QString>> ahead;
    };

    Walked walk(const QString& path, bool readChangedGroupsAgain) {
        const WalkScript& s = GetParam();
        makeSearchFile(path, {{QStringLiteral("http://h0/start.html"), true, 0, NeverSearchedText}},
                       {});
        search::SearchFile file;
        file.open(path, store::OpenMode::Write);
        file.openWalk();
        file.walkBestFirst();
        if (readChangedGroupsAgain)
            file.readChangedGroupsAgainForTesting();
        file.toFirstLink();
        std::uint32_t state = s.seed;
        const auto next = [&](std::uint32_t below) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % below;
        };
        const auto own = [](const QString& url) { return std::int32_t(url.size() % 5); };
        std::vector<QString> found;
        Walked walked;
        for (int visit = 0; visit < s.visits && !file.atEnd() && file.currentIsUnvisited();
             ++visit) {
            walked.visits.push_back(file.currentUrl());
            file.beginVisit();
            file.stampCurrent(QDateTime::currentDateTime());
            walked.ahead.push_back(file.nextUnvisitedUrls(s.ahead));
            for (std::uint32_t link = 0, links = 3 + next(6); link < links; ++link) {
                const auto said = std::int32_t(next(40));
                if (!found.empty() && next(3) == 0) {
                    file.addFoundLink(found[next(std::uint32_t(found.size()))], said + 20, own);
                    continue;
                }
                const QString url = QStringLiteral("http://h%1/f%2/g%3/p%4.html")
                                        .arg(next(std::uint32_t(s.hosts)))
                                        .arg(next(std::uint32_t(s.folders)))
                                        .arg(next(2))
                                        .arg(found.size());
                found.push_back(url);
                file.addFoundLink(url, said, own);
            }
            file.setCurrentRelevance(next(4) == 0 ? std::int32_t(next(30)) : 0);
            file.toFirstLink();
            file.commitVisit();
        }
        return walked;
    }
};

TEST_P(ScriptedWalk, ReadsAheadAndVisitsAsAWalkThatReadsEveryChangedGroupAgain) {
    const Walked kept = walk(folder.file(QStringLiteral("kept.mdb")), false);
    const Walked readAgain = walk(folder.file(QStringLiteral("again.mdb")), true);
    ASSERT_EQ(kept.visits.size(), std::size_t(GetParam().visits));
    EXPECT_EQ(kept.visits, readAgain.visits);
    ASSERT_EQ(kept.ahead.size(), readAgain.ahead.size());
    for (std::size_t i = 0; i < kept.ahead.size(); ++i)
        EXPECT_EQ(kept.ahead[i], readAgain.ahead[i]) << "read ahead at visit " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptedWalk,
    ::testing::Values(WalkScript{"OneHostFewGroups", 1, 1, 2, 32, 80},
                      WalkScript{"ManyGroupsFewLinksAhead", 7, 3, 6, 3, 80},
                      WalkScript{"ReadsThatReachTheirGroupsEnds", 11, 2, 4, 9, 60},
                      WalkScript{"TwoGroupsOneLinkAhead", 5, 1, 1, 1, 80},
                      WalkScript{"TwoGroupsTwoLinksAhead", 3, 1, 1, 2, 80}),
    [](const ::testing::TestParamInfo<WalkScript>& info) { return info.param.name; });

// A link found again and again, each time on a page that says found of it (and least of every
// link it holds): its stored promise is the most any page has said.
struct FoundAgain {
    std::string name;
    struct Step {
        std::int32_t least = 0;
        std::int32_t found = 0;
        std::int32_t promise = 0; // stored after it
    };
    std::vector<Step> steps;
};

void PrintTo(const FoundAgain& c, std::ostream* out) {
    *out << c.name;
}

class LinkFoundAgain : public ::testing::TestWithParam<FoundAgain> {
protected:
    ProgramFolder folder;
};

TEST_P(LinkFoundAgain, KeepsTheMostAnyPageSaidOfIt) {
    const QString path = folder.file(QStringLiteral("again.mdb"));
    makeSearchFile(path, {{QStringLiteral("http://h/start"), true, 0, NeverSearchedText}}, {});
    search::SearchFile file;
    file.open(path, store::OpenMode::Write);
    file.openWalk();
    file.walkBestFirst();
    file.toFirstLink();
    file.beginVisit();
    file.stampCurrent(QDateTime::currentDateTime());
    file.setCurrentRelevance(0);
    file.commitVisit();
    const QString url = QStringLiteral("http://h/f/g/again.html");
    const auto own = [](const QString&) { return std::int32_t(3); };
    for (const FoundAgain::Step& step : GetParam().steps) {
        SCOPED_TRACE(step.found);
        file.beginVisit();
        const std::function<std::int32_t()> exact = [&] { return step.found; };
        file.addFoundLink(url, search::SearchFile::FoundPromise{step.least, exact}, own);
        file.commitVisit();
        auto read = std::make_shared<store::Connection>();
        read->Mode = store::OpenMode::Read;
        read->Open(path);
        const std::vector<store::PromisedLink> rows = store::MostPromising(*read, 10);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().url, url);
        EXPECT_EQ(rows.front().promise, step.promise);
    }
}

using S = FoundAgain::Step;
INSTANTIATE_TEST_SUITE_P(
    Pages, LinkFoundAgain,
    ::testing::Values(
        FoundAgain{"RisesWithEachBetterPage", {S{5, 10, 13}, S{5, 50, 53}, S{5, 80, 83}}},
        FoundAgain{"ALesserPageLeavesIt", {S{5, 40, 43}, S{5, 5, 43}, S{5, 40, 43}, S{5, 60, 63}}},
        FoundAgain{"PagesThatSayNothingOfEveryLink",
                   {S{0, 0, 3}, S{0, 20, 23}, S{0, 0, 23}, S{0, 30, 33}}}),
    [](const ::testing::TestParamInfo<FoundAgain>& info) { return info.param.name; });

} // namespace
} // namespace spindrel::test
