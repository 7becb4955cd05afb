#pragma once

#include <QWidget>

namespace spindrel {

// Takes one keyword and its priority and appends the entry to the new-search window's list.
class frmkeyword : public QWidget {
    Q_OBJECT
public:
    explicit frmkeyword(QWidget* parent = nullptr);
};

} // namespace spindrel
