#pragma once

#include <QDialog>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace spindrel {

class frmNewSearch;

// Takes one keyword and its priority and appends the entry to the new-search window's list.
// OK and Cancel hide the window; its close box discards it.
class frmkeyword : public QDialog {
    Q_OBJECT
public:
    // Entries go to newSearch's keyword list; the window belongs to newSearch.
    explicit frmkeyword(frmNewSearch& newSearch);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtkeyword = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtPriority = nullptr;
    QPushButton* Command2 = nullptr; // OK
    QPushButton* Command1 = nullptr; // Cancel

    void Form_Activate();
    void Command2_Click();
    void Command1_Click();

    // Esc: the window's cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // The close box discards the window instead of only hiding it.
    void closeEvent(QCloseEvent* event) override;

private:
    frmNewSearch& newSearch_;
};

} // namespace spindrel
