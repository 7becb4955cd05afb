#pragma once

#include <QWidget>

namespace spindrel {

// Lists every link of the loaded search whose relevance is above zero, lowest first. The list
// is filled once, when the window is created; the close box discards the window.
class frmReport : public QWidget {
    Q_OBJECT
public:
    explicit frmReport(QWidget* parent = nullptr);
};

} // namespace spindrel
