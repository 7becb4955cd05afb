// The promise rows of a best-first walk: storing a link's promise says whether its row is new,
// and a row raised or taken is given back as it then stands, whether it is found by its URL or
// through the row kept from its store.
#include "store/PromiseTable.h"

#include "tests/store/StoreFixture.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

struct StoreCase {
    std::string name;
    bool storedBefore = false; // the URL has a row already, of promise 30, found 10, at place 2
    std::int32_t promise = 0;
    std::int32_t found = 0;
    bool isNew = false;
    store::PromiseRow row; // the row then, as the walk reads it
};

void PrintTo(const StoreCase& c, std::ostream* out) {
    *out << c.name;
}

class PromiseRows : public ::testing::TestWithParam<StoreCase> {
protected:
    ProgramFolder folder;
    QString path = folder.file(QStringLiteral("promise.mdb"));
};

TEST_P(PromiseRows, AStoredPromiseSaysWhetherItsRowIsNewAndTheRowIsReadBackAsStored) {
    const StoreCase& c = GetParam();
    makeSearchFile(path,
                   {{QStringLiteral("http://h/start"), true, 0, NeverSearchedText},
                    {QStringLiteral("http://h/a"), false, 0, NeverSearchedText},
                    {QStringLiteral("http://h/b"), false, 0, NeverSearchedText}},
                   {});
    const auto connection = openAs(store::OpenMode::Write, path);
    store::PrepareBestFirstWalk(*connection);
    const QString url = QStringLiteral("http://h/new");
    if (c.storedBefore) {
        EXPECT_TRUE(store::StorePromise(*connection, url, 30, 10, 2, 1, 5).has_value());
    }
    // Another link's row stored meanwhile leaves no trace in what the next store says.
    EXPECT_TRUE(store::StorePromise(*connection, QStringLiteral("http://h/other"), 1, 1, 3, 1, 5)
                    .has_value());
    EXPECT_EQ(store::StorePromise(*connection, url, c.promise, c.found, 4, 3, 6).has_value(),
              c.isNew);
    // The found part rises by 100: the row is given back risen, then taken as it stands.
    const std::optional<store::PromiseRow> risen =
        store::RaisePromise(*connection, url, std::max(c.row.promise, c.found) + 100);
    ASSERT_TRUE(risen.has_value());
    EXPECT_EQ(risen->group, c.row.group);
    EXPECT_EQ(risen->place, c.row.place);
    EXPECT_EQ(risen->finder, c.row.finder);
    const std::int32_t found = std::max(c.storedBefore ? 10 : 0, c.found);
    EXPECT_EQ(risen->promise, c.row.promise - found + std::max(c.row.promise, c.found) + 100);
    // Saying no more than it did before changes nothing.
    EXPECT_FALSE(store::RaisePromise(*connection, url, 1).has_value());
    const std::optional<store::PromiseRow> taken = store::TakePromise(*connection, url);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->promise, risen->promise);
    EXPECT_EQ(taken->place, c.row.place);
    EXPECT_FALSE(store::TakePromise(*connection, url).has_value());
    EXPECT_FALSE(store::RaisePromise(*connection, url, 1000).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PromiseRows,
    ::testing::Values(
        StoreCase{"ANewRow", false, 40, 20, true, {6, 40, 4, 3}},
        StoreCase{
            "ARowThereAlreadyKeepsItsHigherPromiseAndItsPlace", true, 20, 5, false, {5, 30, 2, 1}},
        StoreCase{"ARowThereAlreadyTakesAHigherPromiseAndKeepsItsPlace",
                  true,
                  50,
                  25,
                  false,
                  {5, 50, 2, 1}}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

struct KeptCase {
    std::string name;
    std::int32_t promise = 0;
    std::int32_t found = 0;
    std::vector<std::int32_t> raises; // what the pages that find the link again say of it
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

class KeptRows : public ::testing::TestWithParam<KeptCase> {
protected:
    ProgramFolder folder;
    QString path = folder.file(QStringLiteral("kept.mdb"));
};

// Two links stored alike, one changed through its kept row and one looked up by its URL, are
// given back and stored alike at every step.
TEST_P(KeptRows, ARowChangedThroughWhatIsKeptOfItIsStoredAsOneLookedUpByItsUrl) {
    const KeptCase& c = GetParam();
    makeSearchFile(path, {{QStringLiteral("http://h/start"), true, 0, NeverSearchedText}}, {});
    const QString keptUrl = QStringLiteral("http://h/kept");
    const QString lookedUpUrl = QStringLiteral("http://h/looked-up");
    std::optional<store::KeptPromise> kept;
    {
        const auto connection = openAs(store::OpenMode::Write, path);
        store::PrepareBestFirstWalk(*connection);
        kept = store::StorePromise(*connection, keptUrl, c.promise, c.found, 2, 1, 7);
        ASSERT_TRUE(kept.has_value());
        ASSERT_TRUE(
            store::StorePromise(*connection, lookedUpUrl, c.promise, c.found, 2, 1, 7).has_value());
        for (const std::int32_t says : c.raises) {
            const std::optional<store::PromiseRow> viaKept =
                store::RaiseKeptPromise(*connection, *kept, says);
            const std::optional<store::PromiseRow> viaUrl =
                store::RaisePromise(*connection, lookedUpUrl, says);
            ASSERT_EQ(viaKept.has_value(), viaUrl.has_value()) << "raised to " << says;
            if (viaKept) {
                EXPECT_EQ(viaKept->promise, viaUrl->promise) << "raised to " << says;
                EXPECT_EQ(viaKept->group, viaUrl->group);
                EXPECT_EQ(viaKept->place, viaUrl->place);
                EXPECT_EQ(viaKept->finder, viaUrl->finder);
            }
        }
    }
    const std::vector<std::vector<QString>> stored =
        queryRows(path, "SELECT promise, found, place, finder, grp FROM promise WHERE URL IN "
                        "('http://h/kept', 'http://h/looked-up')");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], stored[1]);
    const auto connection = openAs(store::OpenMode::Write, path);
    const store::PromiseRow taken = store::TakeKeptPromise(*connection, *kept);
    const std::optional<store::PromiseRow> takenByUrl =
        store::TakePromise(*connection, lookedUpUrl);
    ASSERT_TRUE(takenByUrl.has_value());
    EXPECT_EQ(taken.promise, takenByUrl->promise);
    EXPECT_EQ(taken.group, takenByUrl->group);
    EXPECT_FALSE(store::TakePromise(*connection, keptUrl).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Raises, KeptRows,
    ::testing::Values(KeptCase{"RisingThenLowerThenEqual", 40, 10, {20, 15, 20, 35}},
                      KeptCase{"NeverAboveWhatWasSaid", 40, 10, {10, 3, 0}},
                      KeptCase{"FromNothing", 0, 0, {1, 2, 3}},
                      // The engine reckons in 64 bits what a promise is read as in 32.
                      KeptCase{"PastTheLargestPromise",
                               std::numeric_limits<std::int32_t>::max() - 5,
                               0,
                               {10, std::numeric_limits<std::int32_t>::max()}}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

} // namespace
} // namespace spindrel::test
