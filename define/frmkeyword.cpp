#include "define/frmkeyword.h"

namespace spindrel {

frmkeyword::frmkeyword(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Enter a keyword"));
}

} // namespace spindrel
