#include "crawl/frmMain.h"

#include "crawl/CrawlEngine.h"
#include "store/Globals.h"
#include "ui/Toolkit.h"

#include <QPushButton>

namespace spindrel {

namespace {

// The main window's part in a run: buttons, the page count in the caption, and CancelFlag.
class MainWindowRun : public crawl::RunFrontEnd {
public:
    explicit MainWindowRun(frmMain& window) : window_(window) {}

    void runStarting() override {
        savedCaption_ = window_.windowTitle();
        window_.Command1[3]->setEnabled(true);
        window_.Command1[0]->setEnabled(false);
        window_.Command1[1]->setEnabled(false);
        window_.Command1[2]->setEnabled(false);
        window_.Command1[4]->setEnabled(false);
    }

    void pageVisited(std::int32_t pageCount, const crawl::VisitOutcome&) override {
        // A window closed during the run keeps saying so until the run is over.
        if (!window_.closingAfterRun())
            window_.setWindowTitle(QString::number(pageCount));
    }

    bool cancelRequested() override { return window_.CancelFlag; }

    void runEnding() override {
        window_.CancelFlag = false;
        window_.Command1[3]->setEnabled(false);
        window_.Command1[0]->setEnabled(true);
        window_.Command1[1]->setEnabled(true);
        window_.Command1[2]->setEnabled(true);
        window_.Command1[4]->setEnabled(true);
        window_.setWindowTitle(savedCaption_);
    }

private:
    frmMain& window_;
    QString savedCaption_;
};

} // namespace

void frmMain::RunSearch() {
    running_ = true;
    MainWindowRun run(*this);
    crawl::RunSearch(Globals::SearchFile, run, *inet_, ui::toolkit());
    running_ = false;
}

} // namespace spindrel
