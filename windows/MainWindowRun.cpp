#include "windows/MainWindow.h"

#include "crawl/CrawlEngine.h"
#include "toolkit/Toolkit.h"

#include <QPushButton>

namespace spindrel {

namespace {

// The caption after a run: as it was before the run, and how many of the run's fetches failed
// when any did, since a run whose pages all failed would otherwise look like one that found
// nothing. The report window lists them.
QString captionAfterRun(const QString& before, int failedFetches) {
    if (failedFetches == 0)
        return before;
    return before +
           QStringLiteral(" - %1 %2 failed")
               .arg(failedFetches)
               .arg(failedFetches == 1 ? QStringLiteral("fetch") : QStringLiteral("fetches"));
}

// The main window's part in a run: buttons, the page count in the caption, and CancelFlag.
class MainWindowRun : public crawl::RunFrontEnd {
public:
    explicit MainWindowRun(MainWindow& window) : window_(window) {}

    void runStarting() override {
        savedCaption_ = window_.searchCaption();
        failedFetches_ = 0;
        window_.cancelSearchButton->setEnabled(true);
        window_.newSearchButton->setEnabled(false);
        window_.openSearchButton->setEnabled(false);
        window_.runSearchButton->setEnabled(false);
        window_.quitButton->setEnabled(false);
    }

    void pageVisited(std::int32_t pageCount, const crawl::VisitOutcome& outcome) override {
        // A step that reached no page (the search could not be read) fetched nothing.
        failedFetches_ += outcome.failure.isEmpty() ? 0 : 1;
        // A window closed during the run keeps saying so until the run is over.
        if (!window_.closingAfterRun())
            window_.setWindowTitle(QString::number(pageCount));
    }

    bool cancelRequested() override { return window_.CancelFlag; }

    void runEnding() override {
        window_.CancelFlag = false;
        window_.cancelSearchButton->setEnabled(false);
        window_.newSearchButton->setEnabled(true);
        window_.openSearchButton->setEnabled(true);
        window_.runSearchButton->setEnabled(true);
        window_.quitButton->setEnabled(true);
        window_.setWindowTitle(captionAfterRun(savedCaption_, failedFetches_));
    }

private:
    MainWindow& window_;
    QString savedCaption_;
    int failedFetches_ = 0;
};

} // namespace

void MainWindow::crawlLoadedSearch() {
    running_ = true;
    MainWindowRun run(*this);
    crawl::RunCrawl(searchFile_, run, *fetcher_, ui::toolkit());
    running_ = false;
}

} // namespace spindrel
