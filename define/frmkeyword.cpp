/*
 * Asks for one keyword with its priority and hands the pair to the new-search window. OK checks
 * both boxes, passes the entry to AppendKeyword and hides the dialog; Cancel and Esc hide it with
 * nothing added. A hidden dialog is used again, so a showing made by the program first resets the
 * boxes, while the close box destroys the dialog.
 */
#include "define/frmkeyword.h"

#include "define/KeywordEntry.h"
#include "define/frmNewSearch.h"
#include "ui/Controls.h"
#include "ui/Look.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace spindrel {

// The new-search window is parent as well as receiver of the entries: the dialog is destroyed with
// it at the latest, which is what lets newSearch_ be a plain reference.
frmkeyword::frmkeyword(frmNewSearch& newSearch) : QDialog(&newSearch), newSearch_(newSearch) {
    setObjectName(QStringLiteral("frmkeyword"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Enter a keyword"));
    ui::sizeClientInTwips(*this, 6540, 3840);
    ui::paintBackground(*this);

    Image1 = ui::makeBanner(*this, 120, 120, 6300, 660);
    Label1 = ui::makeLabel(
        *this, "Label1",
        QStringLiteral("Enter the keyword to search for. Case does not matter, but spelling does."),
        120, 960, 4095, 615, ui::Wrap::Yes);
    txtkeyword = ui::makeTextBox(*this, "txtkeyword", 120, 1680, 4215, 375);
    Label2 = ui::makeLabel(*this, "Label2",
                           QStringLiteral("Enter this keyword's priority. Priority ranges from 1 "
                                          "(lowest) to 10 (highest). The default is 5."),
                           120, 2280, 4215, 495, ui::Wrap::Yes);
    txtPriority = ui::makeTextBox(*this, "txtPriority", 120, 2880, 375, 375);
    txtPriority->setText(QStringLiteral("5"));
    Command2 = ui::makeButton(*this, "Command2", QStringLiteral("OK"), 1680, 3360, 1335, 375);
    Command1 = ui::makeButton(*this, "Command1", QStringLiteral("Cancel"), 3480, 3360, 1335, 375);
    Command2->setDefault(true);

    // The designed focus order; the labels take no focus.
    QWidget::setTabOrder(txtkeyword, txtPriority);
    QWidget::setTabOrder(txtPriority, Command1);
    QWidget::setTabOrder(Command1, Command2);
    txtkeyword->setFocus();

    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void frmkeyword::Form_Activate() {
    txtkeyword->setText(QString());
    txtPriority->setText(QStringLiteral("5"));
    txtkeyword->setFocus();
}

void frmkeyword::Command2_Click() {
    if (txtkeyword->text().isEmpty()) {
        ui::toolkit().messageBox(QStringLiteral("You must enter a keyword"));
        return;
    }
    // The checked priority goes back into the box first and the entry is then read from the box,
    // so the list gets the checked value and not the typed one.
    txtPriority->setText(define::CheckedPriority(txtPriority->text()));
    newSearch_.AppendKeyword(txtkeyword->text(), txtPriority->text());
    hide();
}

void frmkeyword::Command1_Click() {
    hide();
}

void frmkeyword::reject() {
    Command1_Click();
}

void frmkeyword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing asks for one new keyword. A window restored by the window system (a
    // spontaneous show) keeps what the user is typing.
    if (!event->spontaneous())
        Form_Activate();
}

// Accepted here without going through QDialog, so reject() is not run; with WA_DeleteOnClose set,
// the accepted close deletes the dialog.
void frmkeyword::closeEvent(QCloseEvent* event) {
    event->accept();
}

} // namespace spindrel
