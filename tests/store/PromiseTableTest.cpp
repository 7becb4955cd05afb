// The promise rows of a best-first walk: storing a link's promise says whether its row is new,
// and a row raised or taken is given back as it then stands.
#include "store/PromiseTable.h"

#include "tests/store/StoreFixture.h"

#include <optional>
#include <ostream>
#include <string>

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

} // namespace
} // namespace spindrel::test
