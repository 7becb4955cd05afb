#pragma once

#include "crawl/CrawlEngine.h"
#include "fetch/Fetcher.h"
#include "search/CrawlPolicy.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/SearchFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spindrel::test {

// Records what a run tells its front end.
class PolicyFrontEnd : public crawl::RunFrontEnd {
public:
    std::vector<QString> visited;
    std::vector<crawl::VisitOutcome> outcomes;
    std::int32_t pageLimit = 0;

    void runStarting() override {}
    void pageLimitKnown(std::int32_t limit) override { pageLimit = limit; }
    void visitStarting(const QString& url) override { visited.push_back(url); }
    void pageVisited(std::int32_t, const crawl::VisitOutcome& outcome) override {
        outcomes.push_back(outcome);
    }
    bool cancelRequested() override { return false; }
    void runEnding() override {}

    std::int32_t total(std::int32_t crawl::VisitOutcome::*count) const {
        std::int32_t sum = 0;
        for (const crawl::VisitOutcome& outcome : outcomes)
            sum += outcome.*count;
        return sum;
    }
};

// A search over two sites on loopback, each a host of its own: home named 127.0.0.1 and away
// named localhost, with the search's file and the run's parts.
class PolicyCrawl : public ::testing::Test {
protected:
    ProgramFolder folder;
    LoopbackServer home;
    LoopbackServer away{0, "localhost"};
    fetch::Fetcher fetcher;
    QString file = folder.file(QStringLiteral("policy.mdb"));

    // A page that holds the keyword once and links to each of targets, as written.
    static std::string linking(const std::vector<std::string>& targets) {
        std::string body = "<p>amber</p>";
        for (const std::string& target : targets)
            body += "<a href=\"" + target + "\">x</a>";
        return body;
    }

    // The search begins at home's start page; policy is stored in it when given.
    void makeSearch(const std::optional<search::CrawlPolicy>& policy,
                    const std::string& start = "/start.html") {
        makeSearchFile(file, {{home.qurl(start), true, 0, NeverSearchedText}},
                       {{QStringLiteral("amber"), 5}});
        if (policy)
            storePolicy(*policy);
    }

    void storePolicy(const search::CrawlPolicy& policy) {
        search::SearchFile search;
        search.open(file, store::OpenMode::Write);
        search.setPolicy(policy);
    }

    crawl::RunResult run(PolicyFrontEnd& frontEnd) {
        return crawl::RunCrawl(file, frontEnd, fetcher, folder.toolkit());
    }

    std::vector<QString> messages() {
        std::vector<QString> texts;
        for (const ui::RecordedMessage& message : folder.toolkit().messages())
            texts.push_back(message.text);
        return texts;
    }

    std::vector<QString> storedUrls() const {
        std::vector<QString> urls;
        for (const LinkRow& row : readLinks(file))
            urls.push_back(row.url);
        return urls;
    }

    // A policy that keeps every link and reads no robots.txt, with the scope given.
    static search::CrawlPolicy scoped(search::ScopeKind scope) {
        search::CrawlPolicy policy;
        policy.scope = scope;
        return policy;
    }
};

} // namespace spindrel::test
