/*
 * Fills a temporary folder and then installs its toolkit for the whole program, last, so that a
 * throw leaves none installed; the destructor installs null, not an earlier toolkit, so two such
 * folders must not overlap.
 */
#include "tests/support/ProgramFolder.h"

#include <QFile>

#include <stdexcept>

namespace spindrel::test {

ProgramFolder::ProgramFolder() : path_(dir_.path()), toolkit_(dir_.path()) {
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary program folder");
    if (!QFile::copy(QStringLiteral(SPINDREL_TEMPLATE_FILE), file(QStringLiteral("template.mdb"))))
        throw std::runtime_error("cannot copy template.mdb into the program folder");
    ui::setToolkit(&toolkit_);
}

ProgramFolder::~ProgramFolder() {
    ui::setToolkit(nullptr);
}

QString ProgramFolder::file(const QString& name) const {
    return path_ + u'/' + name;
}

} // namespace spindrel::test
