// spindrel-cli: defines, runs and reports searches without windows, on the program's engine.
#include "cli/Commands.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("spindrel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SPINDREL_VERSION));
    return spindrel::cli::Main(QCoreApplication::arguments());
}
