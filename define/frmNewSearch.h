#pragma once

#include "define/SaveSearch.h"

#include <QDialog>
#include <QPointer>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace spindrel {

class frmkeyword;

// The window that defines a new search: a name, starting URLs and keyword entries. Save writes
// them into a new search database and sets Globals::SearchFile. Save and Cancel hide the
// window, which keeps its contents; its close box discards it.
class frmNewSearch : public QDialog {
    Q_OBJECT
public:
    explicit frmNewSearch(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtSearchName = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdEnterURL = nullptr;
    QPushButton* cmdEnterKeyword = nullptr;
    QListWidget* lstURL = nullptr;
    QListWidget* lstKeywords = nullptr;
    QPushButton* cmdCancel = nullptr; // element 0 of its control array
    QPushButton* cmdSave = nullptr;   // element 1 of its control array

    void cmdEnterURL_Click();
    void cmdEnterKeyword_Click();
    void cmdCancel_Click(int Index);
    void cmdSave_Click(int Index);
    void SaveSearchDef();

    // Appends the entry "keyword:priority" to lstKeywords. The keyword and the priority text
    // travel with the entry as entered, and Save stores them from there, so that a keyword
    // holding ":" is saved whole.
    void AppendKeyword(const QString& keyword, const QString& priorityText);

    // The keyword window while it exists (it is made by the first Enter Keyword).
    frmkeyword* keywordWindow() const;

    // Esc: the window's cancel button.
    void reject() override;

protected:
    // The close box discards the window instead of only hiding it.
    void closeEvent(QCloseEvent* event) override;

private:
    // The name, the starting URLs and the keywords as entered, as the lists stand.
    define::SearchDefinition definition() const;

    QPointer<frmkeyword> keyword_;
};

} // namespace spindrel
