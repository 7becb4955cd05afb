#pragma once

#include <QDialog>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace spindrel {

class NewSearchDialog;

// Takes one keyword and its priority and appends the entry to the new-search window's list.
// OK and Cancel hide the window; its close box discards it.
class KeywordDialog : public QDialog {
    Q_OBJECT
public:
    // Entries go to newSearch's keyword list; the window belongs to newSearch.
    explicit KeywordDialog(NewSearchDialog& newSearch);

    QLabel* bannerPicture = nullptr;
    QLabel* keywordLabel = nullptr;
    QLineEdit* txtkeyword = nullptr;
    QLabel* priorityLabel = nullptr;
    QLineEdit* txtPriority = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Empties the keyword, sets the priority to 5 and puts the focus on the keyword.
    void askForNewKeyword();
    void ok();
    void cancel();

    // Esc: the window's cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // The close box discards the window instead of only hiding it.
    void closeEvent(QCloseEvent* event) override;

private:
    NewSearchDialog& newSearch_;
};

} // namespace spindrel
