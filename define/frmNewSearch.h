#pragma once

#include <QWidget>

namespace spindrel {

// The window that defines a new search: a name, starting URLs and keyword entries. Save writes
// them into a new search database and sets Globals::SearchFile. Save and Cancel hide the
// window, which keeps its contents; its close box discards it.
class frmNewSearch : public QWidget {
    Q_OBJECT
public:
    explicit frmNewSearch(QWidget* parent = nullptr);
};

} // namespace spindrel
