#pragma once

#include "tests/support/QtPrinting.h"
#include "tests/support/ScriptedToolkit.h"

#include <QString>
#include <QTemporaryDir>

namespace spindrel::test {

// A temporary program folder holding a copy of template.mdb, with a scripted toolkit
// installed for as long as it lives.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const QString& path() const { return path_; }
    // path() joined with a file name.
    QString file(const QString& name) const;
    ui::ScriptedToolkit& toolkit() { return toolkit_; }

private:
    QTemporaryDir dir_;
    QString path_;
    ui::ScriptedToolkit toolkit_;
};

} // namespace spindrel::test
