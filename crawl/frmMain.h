#pragma once

#include "define/frmNewSearch.h"
#include "report/frmReport.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCloseEvent;
class QPushButton;

namespace spindrel {

namespace page {
class Inet;
}

// The main window: five commands, a caption that names the loaded search, and the crawl run.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // New Search, Open Search, Run Search, Cancel Search, Quit.
    std::array<QPushButton*, 5> Command1{};
    // A request to end the crawl run after the step in progress.
    bool CancelFlag = false;

    void Command1_Click(int index);
    void NewSearch();
    void OpenSearch();
    // Makes a file the loaded search, as Open Search does with the chosen name: the caption shows
    // it and Run Search is enabled. An empty name changes nothing.
    void LoadSearch(const QString& fileName);
    void RunSearch();
    void SearchURL(const QString& url, const std::vector<QString>& Keywords,
                   const std::vector<std::int16_t>& Importances);

    page::Inet& Inet1() { return *inet_; }
    frmNewSearch* newSearchWindow() const { return newSearch_; }
    frmReport* reportWindow() const { return report_; }
    bool running() const { return running_; }
    // The window was closed during the run: the program ends once the page in progress is
    // stored.
    bool closingAfterRun() const { return closeAfterRun_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void ShowReport();
    void Quit();

    std::unique_ptr<page::Inet> inet_;
    QPointer<frmNewSearch> newSearch_;
    QPointer<frmReport> report_;
    bool running_ = false;
    bool closeAfterRun_ = false;
};

} // namespace spindrel
