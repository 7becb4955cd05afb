#include "windows/Look.h"
#include "windows/MainWindow.h"
#include "windows/QtToolkit.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spindrel"));
    QApplication::setApplicationVersion(QStringLiteral(SPINDREL_VERSION));
    spindrel::ui::useDesignedDefaultFont();
    spindrel::ui::QtToolkit toolkit;
    spindrel::ui::setToolkit(&toolkit);
    spindrel::MainWindow mainWindow;
    mainWindow.show();
    return QApplication::exec();
}
