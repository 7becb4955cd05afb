#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QResizeEvent;
class QShowEvent;

namespace spindrel {

// Lists every link of a search whose relevance is above zero, lowest first. Where the search's
// visits failed, their URLs and reasons follow in a list of their own below it, so that a run
// whose pages could not be fetched does not look like one that found nothing. The lists are
// filled once, when the window is created; the close box discards the window.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportWindow(const QString& searchFile, QWidget* parent = nullptr);

    QListWidget* lstReport = nullptr;
    // Only there when a visit of the search failed.
    QLabel* failedLabel = nullptr;
    QListWidget* lstFailed = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillLists(const QString& searchFile);
    void addFailedVisits(const std::vector<QString>& items);
    void fitListsToWindow();
};

} // namespace spindrel
