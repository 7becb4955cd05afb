#include "windows/MainWindow.h"

#include "fetch/Fetcher.h"
#include "search/SearchDatabase.h"
#include "toolkit/ProgramFolders.h"
#include "toolkit/Toolkit.h"
#include "windows/Controls.h"
#include "windows/Look.h"
#include "windows/NewSearchDialog.h"
#include "windows/ReportWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

namespace spindrel {

namespace {

struct ButtonLayout {
    QPushButton* MainWindow::*button;
    void (MainWindow::*action)();
    const char* objectName;
    const char* caption;
    int left;
};

// In tab order: object names, captions with their access keys, and left edges in twips; all
// share top, width and height.
constexpr std::array<ButtonLayout, 5> ButtonLayouts{
    {{&MainWindow::newSearchButton, &MainWindow::newSearch, "Command1_0", "&New Search", 120},
     {&MainWindow::openSearchButton, &MainWindow::openSearch, "Command1_1", "&Open Search", 1680},
     {&MainWindow::runSearchButton, &MainWindow::runSearch, "Command1_2", "&Run Search", 3240},
     {&MainWindow::cancelSearchButton, &MainWindow::cancelSearch, "Command1_3", "&Cancel Search",
      4800},
     {&MainWindow::quitButton, &MainWindow::quit, "Command1_4", "&Quit", 6360}}};
constexpr int ButtonTop = 960;
constexpr int ButtonWidth = 1455;
constexpr int ButtonHeight = 375;

const QString ClosingCaption = QStringLiteral("Closing after the page in progress...");

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ui::ProgramName);
    ui::sizeClientInTwips(*this, 7860, 1470);
    ui::paintBackground(*this);
    ui::makeBanner(*this, 840, 120, 6300, 660);
    for (const ButtonLayout& layout : ButtonLayouts) {
        QPushButton* button =
            ui::makeButton(*this, layout.objectName, QString::fromLatin1(layout.caption),
                           layout.left, ButtonTop, ButtonWidth, ButtonHeight);
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, layout.action);
        this->*layout.button = button;
    }
    fetcher_ = std::make_unique<fetch::Fetcher>();
    showNoSearchLoaded();
}

MainWindow::~MainWindow() = default;

void MainWindow::showNoSearchLoaded() {
    searchFile_.clear();
    newSearchButton->setEnabled(true);
    openSearchButton->setEnabled(true);
    runSearchButton->setEnabled(false);
    cancelSearchButton->setEnabled(false);
    quitButton->setEnabled(true);
    CancelFlag = false;
    setSearchCaption(QStringLiteral("No search loaded"));
}

void MainWindow::setSearchCaption(const QString& caption) {
    searchCaption_ = caption;
    setWindowTitle(caption);
}

void MainWindow::runSearch() {
    crawlLoadedSearch();
    if (closeAfterRun_) {
        // The window was closed during the run: the run has stored its last step, and the
        // program now ends as Quit would.
        quit();
        return;
    }
    if (ui::toolkit().messageBox(QStringLiteral("Done - display report?"),
                                 ui::MessageButtons::YesNo) == ui::MessageAnswer::Yes)
        showReport();
}

void MainWindow::cancelSearch() {
    CancelFlag = true;
}

void MainWindow::newSearch() {
    // A New Search that saves nothing keeps the search that was loaded before it, so the
    // caption, Run Search and the loaded search keep agreeing.
    if (!newSearch_)
        newSearch_ = new NewSearchDialog(this);
    newSearch_->forgetSaved();
    ui::toolkit().showModal(*newSearch_);
    // The close box discards the window, and with it anything it saved before.
    if (newSearch_ && !newSearch_->savedSearch().isEmpty()) {
        searchFile_ = newSearch_->savedSearch();
        setSearchCaption(searchFile_);
        runSearchButton->setEnabled(true);
    }
}

void MainWindow::openSearch() {
    // The template is what every new search is copied from: opened as a search, a run would
    // fill it, and every later search would start with its rows.
    const QString fileName =
        ui::toolkit().openFileName(QStringLiteral("Spindrel searches | *.mdb"),
                                   ui::toolkit().programFolder(), {ui::TemplateFileName});
    loadSearch(fileName);
}

void MainWindow::loadSearch(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    searchFile_ = fileName;
    setSearchCaption(fileName);
    runSearchButton->setEnabled(true);
}

void MainWindow::showReport() {
    // One report window: while it is open it is only brought forward, with its list unchanged.
    if (!report_)
        report_ = new ReportWindow(searchFile_, this);
    report_->show();
    report_->raise();
    report_->activateWindow();
}

void MainWindow::quit() {
    closeAfterRun_ = false;
    if (report_)
        report_->close();
    if (newSearch_)
        newSearch_->close();
    hide();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Let the step in progress finish and be stored; the run then ends the program. The
        // page's link boxes would only hold the closing up, so they stop, as Cancel Search in
        // one of them stops them. A stalled fetch can take a while: the caption says why the
        // window is still there.
        event->ignore();
        if (closeAfterRun_)
            return;
        CancelFlag = true;
        closeAfterRun_ = true;
        setWindowTitle(ClosingCaption);
        ui::toolkit().pressCancelSearch();
        return;
    }
    event->accept();
    quit();
}

} // namespace spindrel
