#pragma once

#include <QWidget>

class QListWidget;
class QResizeEvent;
class QShowEvent;

namespace spindrel {

// Lists every link of a search whose relevance is above zero, lowest first. The list is filled
// once, when the window is created; the close box discards the window.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportWindow(const QString& searchFile, QWidget* parent = nullptr);

    QListWidget* lstReport = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillList(const QString& searchFile);
    void fitListToWindow();
};

} // namespace spindrel
