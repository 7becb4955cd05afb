// A best-first run of a search of many links says, before anything else, that it prepares its
// walk, which takes a while before the first visit; a smaller search, or one walked in table
// order, says nothing of it.
#include "crawl/CrawlEngine.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/SearchFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace spindrel::test {
namespace {

struct PreparingCase {
    const char* name;
    const char* order;
    std::int64_t links; // in all, the starting URL's row among them
    bool said;
    friend void PrintTo(const PreparingCase& c, std::ostream* out) { *out << c.name; }
};

class CliWalkPreparing : public ::testing::TestWithParam<PreparingCase> {};

TEST_P(CliWalkPreparing, IsSaidBeforeTheFirstVisitOfASearchOfManyLinks) {
    const PreparingCase& c = GetParam();
    const ClosedPort closed;
    QTemporaryDir dir;
    const CliResult made =
        runCli({QStringLiteral("new"), QStringLiteral("many"), QStringLiteral("--url"),
                closed.qurl("/start.html"), QStringLiteral("--keyword"), QStringLiteral("amber"),
                QStringLiteral("--order"), QString::fromUtf8(c.order), QStringLiteral("--limit"),
                QStringLiteral("1"), QStringLiteral("--folder"), dir.path()});
    ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made);
    const QString file = dir.path() + QStringLiteral("/many.mdb");
    // As a walk in table order leaves a search: half its links visited, the rest not, all in
    // many folders, and no promise kept for any.
    const std::int64_t added = c.links - 1;
    execSql(file, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < %1) INSERT INTO links (URL, starting, relevance, "
                                 "searched) SELECT printf('%2/f%d/p%d.html', i % 97, i), 0, i % "
                                 "3, CASE WHEN i % 2 = 0 THEN '2026-12-01 10:00:00' ELSE "
                                 "'1900-01-01 00:00:00' END FROM n")
                      .arg(added)
                      .arg(closed.qurl("")));

    const CliResult run = runCli({QStringLiteral("run"), file, QStringLiteral("--quiet")});

    ASSERT_EQ(run.exitCode, 0) << testing::PrintToString(run);
    const QString preparing =
        QStringLiteral("spindrel-cli: preparing the best-first walk of %1 links...\n").arg(c.links);
    if (c.said) {
        EXPECT_TRUE(run.errText().startsWith(preparing)) << run.errText().toStdString();
    }
    EXPECT_EQ(run.errText().count(QStringLiteral("preparing")), c.said ? 1 : 0)
        << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(QStringLiteral("spindrel-cli: 1 page,")))
        << run.errText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Searches, CliWalkPreparing,
                         ::testing::Values(PreparingCase{"BestFirstOfManyLinks", "best-first",
                                                         crawl::ManyLinksToPrepare, true},
                                           PreparingCase{"BestFirstOfFewerLinks", "best-first",
                                                         crawl::ManyLinksToPrepare - 1, false},
                                           PreparingCase{"TableOrderOfManyLinks", "table",
                                                         crawl::ManyLinksToPrepare, false}),
                         [](const ::testing::TestParamInfo<PreparingCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace spindrel::test
