#pragma once

#include "windows/NewSearchDialog.h"
#include "windows/ReportWindow.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCloseEvent;
class QPushButton;

namespace spindrel {

namespace fetch {
class Fetcher;
}

// The main window: five commands, a caption that names the loaded search, and the crawl run.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QPushButton* newSearchButton = nullptr;
    QPushButton* openSearchButton = nullptr;
    QPushButton* runSearchButton = nullptr;
    QPushButton* cancelSearchButton = nullptr;
    QPushButton* quitButton = nullptr;
    // The five in tab order.
    std::array<QPushButton*, 5> buttons() const {
        return {newSearchButton, openSearchButton, runSearchButton, cancelSearchButton, quitButton};
    }
    // A request to end the crawl run after the step in progress.
    bool CancelFlag = false;

    // What the five buttons do.
    void newSearch();
    void openSearch();
    // Crawls the loaded search, then offers the report.
    void runSearch();
    void cancelSearch();
    void quit();
    // Makes a file the loaded search, as Open Search does with the chosen name: the caption shows
    // it and Run Search is enabled. An empty name changes nothing.
    void loadSearch(const QString& fileName);

    fetch::Fetcher& fetcher() { return *fetcher_; }
    NewSearchDialog* newSearchWindow() const { return newSearch_; }
    ReportWindow* reportWindow() const { return report_; }
    bool running() const { return running_; }
    // The window was closed during the run: the program ends once the page in progress is
    // stored.
    bool closingAfterRun() const { return closeAfterRun_; }
    // The path of the loaded search; empty when none is loaded.
    const QString& searchFile() const { return searchFile_; }
    // What the caption says of the loaded search, without what a run added to it.
    const QString& searchCaption() const { return searchCaption_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The state at start: no search loaded, only New Search, Open Search and Quit enabled.
    void showNoSearchLoaded();
    // The crawl of the loaded search, with this window taking part in it.
    void crawlLoadedSearch();
    void showReport();
    void setSearchCaption(const QString& caption);

    QString searchFile_;
    QString searchCaption_;
    std::unique_ptr<fetch::Fetcher> fetcher_;
    QPointer<NewSearchDialog> newSearch_;
    QPointer<ReportWindow> report_;
    bool running_ = false;
    bool closeAfterRun_ = false;
};

} // namespace spindrel
