#include "define/frmNewSearch.h"

namespace spindrel {

frmNewSearch::frmNewSearch(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Define a New Search"));
}

} // namespace spindrel
