#pragma once

#include "search/SaveSearch.h"

#include <QDialog>
#include <QPointer>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace spindrel {

class KeywordDialog;

// The window that defines a new search: a name, starting URLs and keyword entries. Save writes
// them into a new search database, whose path savedSearch then gives. Save and Cancel hide the
// window, which keeps its contents; its close box discards it.
class NewSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewSearchDialog(QWidget* parent = nullptr);

    QLabel* bannerPicture = nullptr;
    QLabel* nameLabel = nullptr;
    QLineEdit* txtSearchName = nullptr;
    QLabel* entriesLabel = nullptr;
    QPushButton* cmdEnterURL = nullptr;
    QPushButton* cmdEnterKeyword = nullptr;
    QListWidget* lstURL = nullptr;
    QListWidget* lstKeywords = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSave = nullptr;

    void enterURL();
    void enterKeyword();
    void cancel();
    void save();
    void saveSearchDefinition();

    // Appends the entry "keyword:priority" to lstKeywords. The keyword and the priority text
    // travel with the entry as entered, and Save stores them from there, so that a keyword
    // holding ":" is saved whole.
    void AppendKeyword(const QString& keyword, const QString& priorityText);

    // The path of the search the last Save stored; empty when none was stored since the last
    // forgetSaved.
    const QString& savedSearch() const { return saved_; }
    void forgetSaved() { saved_.clear(); }

    // The keyword window while it exists (it is made by the first Enter Keyword).
    KeywordDialog* keywordWindow() const;

    // Esc: the window's cancel button.
    void reject() override;

protected:
    // The close box discards the window instead of only hiding it.
    void closeEvent(QCloseEvent* event) override;

private:
    // The name, the starting URLs and the keywords as entered, as the lists stand.
    search::SearchDefinition definition() const;

    QPointer<KeywordDialog> keyword_;
    QString saved_;
};

} // namespace spindrel
