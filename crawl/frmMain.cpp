#include "crawl/frmMain.h"

#include "define/frmNewSearch.h"
#include "page/Inet.h"
#include "page/PageVisit.h"
#include "report/frmReport.h"
#include "store/Globals.h"
#include "ui/Controls.h"
#include "ui/Look.h"
#include "ui/Toolkit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

namespace spindrel {

namespace {

struct ButtonLayout {
    const char* caption;
    int left;
};

// Captions with their access keys, and left edges in twips; all share top, width and height.
constexpr std::array<ButtonLayout, 5> ButtonLayouts{{{"&New Search", 120},
                                                     {"&Open Search", 1680},
                                                     {"&Run Search", 3240},
                                                     {"&Cancel Search", 4800},
                                                     {"&Quit", 6360}}};
constexpr int ButtonTop = 960;
constexpr int ButtonWidth = 1455;
constexpr int ButtonHeight = 375;

const QString ClosingCaption = QStringLiteral("Closing after the page in progress...");

} // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ui::ProgramName);
    ui::sizeClientInTwips(*this, 7860, 1470);
    ui::paintBackground(*this);
    ui::makeBanner(*this, 840, 120, 6300, 660);
    for (int index = 0; index < static_cast<int>(Command1.size()); ++index) {
        const QByteArray name = "Command1_" + QByteArray::number(index);
        QPushButton* button = ui::makeButton(
            *this, name.constData(), QString::fromLatin1(ButtonLayouts[index].caption),
            ButtonLayouts[index].left, ButtonTop, ButtonWidth, ButtonHeight);
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, [this, index] { Command1_Click(index); });
        Command1[index] = button;
    }
    // The tab order follows the button indexes, as created.
    inet_ = std::make_unique<page::Inet>(ui::toolkit());
    Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::Form_Load() {
    Globals::SearchFile.clear();
    Command1[0]->setEnabled(true);
    Command1[1]->setEnabled(true);
    Command1[2]->setEnabled(false);
    Command1[3]->setEnabled(false);
    Command1[4]->setEnabled(true);
    CancelFlag = false;
    setWindowTitle(QStringLiteral("No search loaded"));
}

void frmMain::Command1_Click(int index) {
    switch (index) {
    case 0:
        NewSearch();
        break;
    case 1:
        OpenSearch();
        break;
    case 2:
        RunSearch();
        if (closeAfterRun_) {
            // The window was closed during the run: the run has stored its last step, and the
            // program now ends as Quit would.
            Quit();
            return;
        }
        if (ui::toolkit().messageBox(QStringLiteral("Done - display report?"),
                                     ui::MessageButtons::YesNo) == ui::MessageAnswer::Yes)
            ShowReport();
        break;
    case 3:
        CancelFlag = true;
        break;
    case 4:
        Quit();
        break;
    default:
        break;
    }
}

void frmMain::NewSearch() {
    // A New Search that saves nothing gives back the search that was loaded before it, so the
    // caption, Run Search and SearchFile keep agreeing.
    const QString loadedBefore = Globals::SearchFile;
    Globals::SearchFile.clear();
    if (!newSearch_)
        newSearch_ = new frmNewSearch(this);
    ui::toolkit().showModal(*newSearch_);
    if (!Globals::SearchFile.isEmpty()) {
        setWindowTitle(Globals::SearchFile);
        Command1[2]->setEnabled(true);
    } else {
        Globals::SearchFile = loadedBefore;
    }
}

void frmMain::OpenSearch() {
    const QString fileName = ui::toolkit().openFileName(QStringLiteral("Search databases | *.mdb"),
                                                        ui::toolkit().programFolder());
    LoadSearch(fileName);
}

void frmMain::LoadSearch(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    Globals::SearchFile = fileName;
    setWindowTitle(fileName);
    Command1[2]->setEnabled(true);
}

void frmMain::SearchURL(const QString& url, const std::vector<QString>& Keywords,
                        const std::vector<std::int16_t>& Importances) {
    page::SearchURL(url, Keywords, Importances, *inet_, ui::toolkit());
}

void frmMain::ShowReport() {
    // One report window: while it is open it is only brought forward, with its list unchanged.
    if (!report_)
        report_ = new frmReport(this);
    report_->show();
    report_->raise();
    report_->activateWindow();
}

void frmMain::Quit() {
    closeAfterRun_ = false;
    if (report_)
        report_->close();
    if (newSearch_)
        newSearch_->close();
    hide();
    QCoreApplication::quit();
}

void frmMain::closeEvent(QCloseEvent* event) {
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
    Quit();
}

} // namespace spindrel
