#pragma once

#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"
#include "windows/MainWindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace spindrel::test {

// A main window with a prepared search loaded through Open Search, and a record of what the
// walk did: the caption at every event pump, and the order in which links were stamped (read
// from the file itself at every pump, which sees each stamp once the walk has moved on).
class CrawlFixture : public ::testing::Test {
protected:
    ProgramFolder folder;
    MainWindow window;
    QString file = folder.file(QStringLiteral("search.mdb"));
    std::vector<QString> captions;
    std::vector<QString> stampedOrder;
    bool watchStamps = false;

    // URLs that no server answers: nothing listens on this loopback port.
    static QString deadUrl(int n) {
        return QStringLiteral("http://127.0.0.1:9/page%1.html").arg(n);
    }

    void load(const std::vector<LinkRow>& links, const std::vector<KeywordRow>& keywords = {}) {
        makeSearchFile(file, links, keywords);
        folder.toolkit().answerOpenFile(file);
        window.openSearchButton->click();
        ASSERT_EQ(window.windowTitle(), file);
    }

    // Runs the search and answers No to the question; the hook runs at every pump.
    void run(std::function<void(long)> atPump = {}) {
        if (watchStamps)
            recordNewStamps(); // links stamped before the run are not part of its order
        stampedOrder.clear();
        folder.toolkit().onPump([this, atPump](long pump) {
            captions.push_back(window.windowTitle());
            if (watchStamps)
                recordNewStamps();
            if (atPump)
                atPump(pump);
        });
        folder.toolkit().answerMessage(ui::MessageAnswer::No);
        window.runSearchButton->click();
        folder.toolkit().onPump({});
    }

    void recordNewStamps() {
        for (const LinkRow& row : readLinks(file))
            if (row.searched != NeverSearchedText && !seen_.count(row.url)) {
                seen_.insert(row.url);
                stampedOrder.push_back(row.url);
            }
    }

    int stampedCount() {
        int count = 0;
        for (const LinkRow& row : readLinks(file))
            count += row.searched != NeverSearchedText;
        return count;
    }

    static std::vector<LinkRow> unvisited(int count, int first = 0) {
        std::vector<LinkRow> rows;
        for (int i = first; i < first + count; ++i)
            rows.push_back({deadUrl(i), i == first, 0, NeverSearchedText});
        return rows;
    }

private:
    std::set<QString> seen_;
};

} // namespace spindrel::test
