/*
 * Makes a separate titled window, even under a parent, destroyed on close.
 */
#include "report/frmReport.h"

namespace spindrel {

frmReport::frmReport(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Report"));
}

} // namespace spindrel
