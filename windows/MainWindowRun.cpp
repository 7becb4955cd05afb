#include "windows/MainWindow.h"

#include "crawl/CrawlEngine.h"
#include "toolkit/Toolkit.h"

#include <QPushButton>

namespace spindrel {

namespace {

// The main window's part in a run: buttons, the page count in the caption, and CancelFlag.
class MainWindowRun : public crawl::RunFrontEnd {
public:
    explicit MainWindowRun(MainWindow& window) : window_(window) {}

    void runStarting() override {
        savedCaption_ = window_.windowTitle();
        window_.cancelSearchButton->setEnabled(true);
        window_.newSearchButton->setEnabled(false);
        window_.openSearchButton->setEnabled(false);
        window_.runSearchButton->setEnabled(false);
        window_.quitButton->setEnabled(false);
    }

    void pageVisited(std::int32_t pageCount, const crawl::VisitOutcome&) override {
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
        window_.setWindowTitle(savedCaption_);
    }

private:
    MainWindow& window_;
    QString savedCaption_;
};

} // namespace

void MainWindow::crawlLoadedSearch() {
    running_ = true;
    MainWindowRun run(*this);
    crawl::RunCrawl(searchFile_, run, *fetcher_, ui::toolkit());
    running_ = false;
}

} // namespace spindrel
