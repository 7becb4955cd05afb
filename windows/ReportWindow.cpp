/*
 * Shows a search's report as a single list stretched over the window: the constructor reads the
 * rows once, and later resize and show events only refit the list.
 */
#include "windows/ReportWindow.h"

#include "search/ReportQuery.h"
#include "toolkit/Toolkit.h"
#include "windows/Controls.h"
#include "windows/Look.h"

#include <QListWidget>
#include <QResizeEvent>
#include <QShowEvent>

namespace spindrel {

// Qt::Window keeps this a separate window even with a parent, which would otherwise embed it.
ReportWindow::ReportWindow(const QString& searchFile, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmReport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Report"));
    ui::sizeClientInTwips(*this, 6525, 3195);
    ui::paintBackground(*this);
    ui::makeBanner(*this, 120, 240, 6300, 660);
    // These bounds last only until fillList fits the list to the whole client area.
    lstReport = ui::makeListBox(*this, "lstReport", 120, 1080, 6255, 1620);
    fillList(searchFile);
}

void ReportWindow::fillList(const QString& searchFile) {
    fitListToWindow();
    for (const search::ReportRow& row : search::ListReport(searchFile, ui::toolkit()).rows)
        lstReport->addItem(search::ReportItem(row.url, row.relevance));
}

void ReportWindow::fitListToWindow() {
    lstReport->setGeometry(0, 0, width(), height());
}

void ReportWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitListToWindow();
}

void ReportWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitListToWindow();
}

} // namespace spindrel
