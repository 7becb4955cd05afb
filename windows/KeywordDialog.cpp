/*
 * Collects one keyword with its priority and hands the pair to the new-search window. Each showing
 * by the program starts from fresh fields; ok() then checks them, appends the entry and hides the
 * window. OK, Cancel and Esc end in hide(), which keeps the object for another showing, while the
 * close box leads to its deletion.
 */
#include "windows/KeywordDialog.h"

#include "search/KeywordEntry.h"
#include "toolkit/Toolkit.h"
#include "windows/Controls.h"
#include "windows/Look.h"
#include "windows/NewSearchDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace spindrel {

KeywordDialog::KeywordDialog(NewSearchDialog& newSearch)
    : QDialog(&newSearch), newSearch_(newSearch) {
    setObjectName(QStringLiteral("frmkeyword"));
    // Acts on an accepted close, not on hide(). A pointer kept to this window across a close must
    // be one that notices the deletion, such as a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Enter a keyword"));
    ui::sizeClientInTwips(*this, 6540, 3840);
    ui::paintBackground(*this);

    bannerPicture = ui::makeBanner(*this, 120, 120, 6300, 660);
    keywordLabel = ui::makeLabel(
        *this, "Label1",
        QStringLiteral("Enter the keyword to search for. Case does not matter, but spelling does."),
        120, 960, 4095, 615, ui::Wrap::Yes);
    txtkeyword = ui::makeTextBox(*this, "txtkeyword", 120, 1680, 4215, 375);
    priorityLabel =
        ui::makeLabel(*this, "Label2",
                      QStringLiteral("Enter this keyword's priority. Priority ranges from 1 "
                                     "(lowest) to 10 (highest). The default is 5."),
                      120, 2280, 4215, 495, ui::Wrap::Yes);
    txtPriority = ui::makeTextBox(*this, "txtPriority", 120, 2880, 375, 375);
    txtPriority->setText(QStringLiteral("5"));
    okButton = ui::makeButton(*this, "Command2", QStringLiteral("OK"), 1680, 3360, 1335, 375);
    cancelButton =
        ui::makeButton(*this, "Command1", QStringLiteral("Cancel"), 3480, 3360, 1335, 375);
    // Enter typed in either text box presses this button.
    okButton->setDefault(true);

    // The designed focus order; the labels take no focus.
    QWidget::setTabOrder(txtkeyword, txtPriority);
    // Each call puts its second widget right after its first, so the pairs must be chained in this
    // order. Cancel comes before OK.
    QWidget::setTabOrder(txtPriority, cancelButton);
    QWidget::setTabOrder(cancelButton, okButton);
    txtkeyword->setFocus();

    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

void KeywordDialog::askForNewKeyword() {
    txtkeyword->setText(QString());
    txtPriority->setText(QStringLiteral("5"));
    txtkeyword->setFocus();
}

void KeywordDialog::ok() {
    // Only a text of no characters is refused; spaces count as a keyword. The window stays up with
    // the priority as typed.
    if (txtkeyword->text().isEmpty()) {
        ui::toolkit().messageBox(QStringLiteral("You must enter a keyword"));
        return;
    }
    // The checked value goes back into the box first, so the box and the appended entry hold the
    // same text.
    txtPriority->setText(search::CheckedPriority(txtPriority->text()));
    newSearch_.AppendKeyword(txtkeyword->text(), txtPriority->text());
    hide();
}

void KeywordDialog::cancel() {
    hide();
}

// QDialog's own version is not called, so Esc sends no rejected() or finished() signal.
void KeywordDialog::reject() {
    cancel();
}

void KeywordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing asks for one new keyword. A window restored by the window system (a
    // spontaneous show) keeps what the user is typing.
    if (!event->spontaneous())
        askForNewKeyword();
}

// QDialog's handler would go through reject() first. Accepting here lets the close proceed
// directly, and WA_DeleteOnClose then deletes the window.
void KeywordDialog::closeEvent(QCloseEvent* event) {
    event->accept();
}

} // namespace spindrel
