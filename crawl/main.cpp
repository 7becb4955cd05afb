#include "crawl/frmMain.h"
#include "ui/QtToolkit.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spindrel"));
    QApplication::setApplicationVersion(QStringLiteral(SPINDREL_VERSION));
    // The window layouts are designed for an 8.25-point default font; a larger system font
    // would cut their labels off.
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
    spindrel::ui::QtToolkit toolkit;
    spindrel::ui::setToolkit(&toolkit);
    spindrel::frmMain mainWindow;
    mainWindow.show();
    return QApplication::exec();
}
