/*
 * Shows the outcome of one search file in a window that its lists fill completely. The constructor
 * reads the file once; later resize and show events change only the layout, through
 * fitListsToWindow. A null lstFailed means there is no second list, so the label and that list
 * must be created together.
 */
#include "windows/ReportWindow.h"

#include "search/ReportQuery.h"
#include "toolkit/Toolkit.h"
#include "windows/Controls.h"
#include "windows/Look.h"

#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

namespace spindrel {

namespace {

// Of the height below the label, the failed visits get this share; the report keeps the rest.
constexpr int FailedShareDivisor = 3;

} // namespace

ReportWindow::ReportWindow(const QString& searchFile, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmReport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Report"));
    ui::sizeClientInTwips(*this, 6525, 3195);
    ui::paintBackground(*this);
    ui::makeBanner(*this, 120, 240, 6300, 660);
    // This place lasts only until fillLists, which stretches the list over the whole client area.
    lstReport = ui::makeListBox(*this, "lstReport", 120, 1080, 6255, 1620);
    fillLists(searchFile);
}

void ReportWindow::fillLists(const QString& searchFile) {
    fitListsToWindow();
    const search::ReportListing listing = search::ListReport(searchFile, ui::toolkit());
    for (const search::ReportRow& row : listing.rows)
        lstReport->addItem(search::ReportItem(row.url, row.relevance));
    if (!listing.failedVisits.empty())
        addFailedVisits(listing.failedVisits);
}

void ReportWindow::addFailedVisits(const std::vector<QString>& items) {
    // The zero sizes are placeholders; the fitListsToWindow call at the end gives both widgets
    // their real place.
    failedLabel = ui::makeLabel(*this, "lblFailed", QStringLiteral("Failed visits"), 0, 0, 0, 0);
    lstFailed = ui::makeListBox(*this, "lstFailed", 0, 0, 0, 0);
    for (const QString& item : items)
        lstFailed->addItem(item);
    fitListsToWindow();
}

void ReportWindow::fitListsToWindow() {
    if (lstFailed == nullptr) {
        lstReport->setGeometry(0, 0, width(), height());
        return;
    }
    const int labelHeight = failedLabel->sizeHint().height();
    // A window lower than the label would give a negative height, so the lists get zero instead.
    const int listsHeight = std::max(0, height() - labelHeight);
    // With a height of 300 and a label of 15, 285 is left: 95 for the failed visits and 190 for
    // the report. The label then sits at 190 and the failed list runs from 205 to 300. Rounding
    // down leaves any spare pixel to the report.
    const int failedHeight = listsHeight / FailedShareDivisor;
    const int reportHeight = listsHeight - failedHeight;
    lstReport->setGeometry(0, 0, width(), reportHeight);
    failedLabel->setGeometry(0, reportHeight, width(), labelHeight);
    lstFailed->setGeometry(0, reportHeight + labelHeight, width(), failedHeight);
}

void ReportWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitListsToWindow();
}

void ReportWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitListsToWindow();
}

} // namespace spindrel
