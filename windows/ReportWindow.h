#pragma once

#include <QWidget>

class QListWidget;
class QResizeEvent;
class QShowEvent;

namespace spindrel {

// Lists every link of the loaded search whose relevance is above zero, lowest first. The list
// is filled once, when the window is created; the close box discards the window.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);

    QListWidget* lstReport = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
};

} // namespace spindrel
