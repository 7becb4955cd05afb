// What a best-first walk foresees of the visit of a page read ahead: the links the visit will
// raise, each with the promise the visit then stores, on a real search file.
#include "crawl/VisitForecast.h"
#include "crawl/CrawlEngine.h"
#include "crawl/LinkPromise.h"
#include "crawl/LinkReadAhead.h"
#include "crawl/PageVisit.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"
#include "text/LinkExtraction.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace spindrel::test {
namespace {

const QString Base = QStringLiteral("http://127.0.0.1:9/");

struct ForecastCase {
    const char* name;
    std::int32_t amberCount; // on the page foreseen, and so its relevance
};

void PrintTo(const ForecastCase& c, std::ostream* out) {
    *out << c.name;
}

class VisitForecastOf : public ::testing::TestWithParam<ForecastCase> {
protected:
    ProgramFolder folder;
    QString file = folder.file(QStringLiteral("forecast.mdb"));
    const std::vector<search::Keyword> keywords{{QStringLiteral("amber"), 5}};
    const crawl::LinkPromise promise{keywords};

    // The current link's visit, once stamped: a page of relevance with these links and
    // anchors.
    void storeVisit(search::SearchFile& search, std::int32_t relevance,
                    const crawl::PageReadAhead& page) {
        crawl::VisitResult visit;
        visit.fetched = true;
        visit.relevance = relevance;
        visit.links = page.links;
        crawl::StoreVisit(search, visit, folder.toolkit(), nullptr, &promise);
    }

    crawl::PageReadAhead pageOf(const QString& html, std::vector<QString> anchors,
                                std::int32_t amber) {
        crawl::PageReadAhead page;
        page.links = text::ListLinks(html, Base, folder.toolkit());
        page.links.anchors = std::move(anchors);
        page.counts = std::vector<std::int32_t>{amber};
        return page;
    }

    // Each unvisited link's promise, less its group's lift: what the pages said of it.
    std::map<QString, std::int64_t> promises(search::SearchFile& search) {
        std::vector<std::int64_t> keys;
        const std::vector<QString> next = search.nextUnvisitedUrls(100, &keys);
        std::map<QString, std::int64_t> made;
        for (std::size_t i = 0; i < next.size(); ++i)
            made[next[i]] =
                keys[i] - search.learning()->lift(*search.learning()->heldGroupOf(next[i]));
        return made;
    }
};

TEST_P(VisitForecastOf, NamesTheLinksItsVisitRaisesWithThePromisesTheVisitStores) {
    makeSearchFile(file, {{Base + QStringLiteral("start.html"), true, 0, NeverSearchedText}},
                   {{QStringLiteral("amber"), 5}});
    search::SearchFile search;
    search.open(file, store::OpenMode::Write);
    search.openWalk();
    search.walkBestFirst();
    search.toFirstLink();
    // The start page makes the groups known and stores three links: one said little of, one
    // said much of (its anchor), and the page the forecast is made for.
    search.stampCurrent(QDateTime::currentDateTime());
    storeVisit(search, 0,
               pageOf(QStringLiteral("<a href=\"a/next.html\">x</a>"
                                     "<a href=\"b/much.html\">x</a>"
                                     "<a href=\"a/little.html\">x</a>"),
                      {QStringLiteral("amber"), QStringLiteral("amber amber amber"),
                       QStringLiteral("plain")},
                      0));
    search.toFirstLink();
    ASSERT_EQ(search.currentUrl(), Base + QStringLiteral("b/much.html"));
    // Its visit begins, and the walk ahead foresees what it will raise.
    search.stampCurrent(QDateTime::currentDateTime());
    // The page read ahead: a new link, the two stored ones again (one raised by its anchor,
    // one said less of than before), the start page (visited), a link of a group not yet
    // known, and the page itself.
    const crawl::PageReadAhead page =
        pageOf(QStringLiteral("<a href=\"a/new.html\">x</a><a href=\"a/little.html\">x</a>"
                              "<a href=\"a/next.html\">x</a><a href=\"start.html\">x</a>"
                              "<a href=\"elsewhere/c.html\">x</a><a href=\"b/much.html\">x</a>"),
               {QStringLiteral("amber amber"), QStringLiteral("amber"), QString(),
                QStringLiteral("amber"), QStringLiteral("amber"), QStringLiteral("amber")},
               GetParam().amberCount);
    const crawl::VisitForecast forecast(keywords, promise, nullptr);
    std::map<QString, std::int64_t> foreseen;
    for (const crawl::VisitForecast::Raised& link : forecast.raisedBy(search, page))
        foreseen[link.url] =
            link.key - search.learning()->lift(*search.learning()->heldGroupOf(link.url));
    const std::map<QString, std::int64_t> before = promises(search);
    storeVisit(search, GetParam().amberCount, page);
    const std::map<QString, std::int64_t> after = promises(search);
    // Exactly the links whose promise the visit raised, or that it added in a known group,
    // with their promises.
    std::map<QString, std::int64_t> raised;
    for (const auto& [url, promise] : after) {
        const auto was = before.find(url);
        if ((was == before.end() || was->second < promise) && search.learning()->heldGroupOf(url) &&
            !url.endsWith(QStringLiteral("elsewhere/c.html")))
            raised[url] = promise;
    }
    EXPECT_EQ(foreseen, raised);
    EXPECT_EQ(foreseen.count(Base + QStringLiteral("a/new.html")), 1u);
    EXPECT_EQ(foreseen.count(Base + QStringLiteral("start.html")), 0u);
    EXPECT_EQ(foreseen.count(Base + QStringLiteral("b/much.html")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, VisitForecastOf,
                         ::testing::Values(ForecastCase{"NotRelevant", 0},
                                           ForecastCase{"Relevant", 3},
                                           ForecastCase{"VeryRelevant", 40}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
