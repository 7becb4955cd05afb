/*
 * Runs the dialog in which a search's name, starting URLs and keywords are entered, checked and
 * saved. The controls themselves hold the entries, and definition() gathers them afresh for the
 * check and again for the save. A successful save puts the file's path in Globals::SearchFile,
 * which the main window reads once the dialog is done. Hiding the dialog keeps its entries for the
 * next time it is shown, while closing it destroys them.
 */
#include "define/frmNewSearch.h"

#include "define/KeywordEntry.h"
#include "define/SaveSearch.h"
#include "define/StartingURL.h"
#include "define/frmkeyword.h"
#include "store/Globals.h"
#include "ui/Controls.h"
#include "ui/Look.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <vector>

namespace spindrel {

namespace {

// Where a keyword entry of lstKeywords keeps its keyword and priority text as entered.
constexpr int KeywordRole = Qt::UserRole;
constexpr int PriorityRole = Qt::UserRole + 1;

std::vector<QString> itemsOf(const QListWidget& list) {
    std::vector<QString> items;
    items.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row)
        items.push_back(list.item(row)->text());
    return items;
}

// Reads the stored parts, not the row's text, which MakeKeywordEntry composed from both.
std::vector<define::EnteredKeyword> keywordsOf(const QListWidget& list) {
    std::vector<define::EnteredKeyword> keywords;
    keywords.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem& item = *list.item(row);
        keywords.push_back({item.data(KeywordRole).toString(), item.data(PriorityRole).toString()});
    }
    return keywords;
}

} // namespace

frmNewSearch::frmNewSearch(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewSearch"));
    // Closing deletes the window; Cancel and Save only hide it, so the main window can show the
    // same one again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Define a New Search"));
    ui::sizeClientInTwips(*this, 6525, 4290);
    ui::paintBackground(*this);

    Image1 = ui::makeBanner(*this, 120, 120, 6300, 660);
    Label1 = ui::makeLabel(*this, "Label1", QStringLiteral("Name for New Search:"), 120, 1080, 2655,
                           375);
    txtSearchName = ui::makeTextBox(*this, "txtSearchName", 2880, 1080, 3015, 375);
    Label2 = ui::makeLabel(*this, "Label2",
                           QStringLiteral("Enter at least one starting URL and one keyword for the "
                                          "search"),
                           120, 1560, 5655, 375);
    cmdEnterURL =
        ui::makeButton(*this, "cmdEnterURL", QStringLiteral("Enter URL"), 120, 2040, 2535, 375);
    cmdEnterKeyword = ui::makeButton(*this, "cmdEnterKeyword", QStringLiteral("Enter Keyword"),
                                     3120, 2040, 2655, 375);
    lstURL = ui::makeListBox(*this, "lstURL", 120, 2520, 2535, 1425);
    lstKeywords = ui::makeListBox(*this, "lstKeywords", 3120, 2520, 2655, 1230);
    cmdCancel = ui::makeButton(*this, "cmdCancel", QStringLiteral("Cancel"), 3120, 3840, 1215, 375);
    cmdSave = ui::makeButton(*this, "cmdSave", QStringLiteral("Save"), 4560, 3840, 1215, 375);
    // Return pressed outside the other buttons, as in the name box, therefore acts as Cancel.
    cmdCancel->setDefault(true);

    // The designed focus order; the labels take no focus.
    QWidget::setTabOrder(lstKeywords, lstURL);
    // Each call places its second widget right after its first, so the chain has to be built from
    // front to back.
    QWidget::setTabOrder(lstURL, cmdCancel);
    QWidget::setTabOrder(cmdCancel, cmdSave);
    QWidget::setTabOrder(cmdSave, cmdEnterURL);
    QWidget::setTabOrder(cmdEnterURL, cmdEnterKeyword);
    QWidget::setTabOrder(cmdEnterKeyword, txtSearchName);
    lstKeywords->setFocus();

    connect(cmdEnterURL, &QPushButton::clicked, this, [this] { cmdEnterURL_Click(); });
    connect(cmdEnterKeyword, &QPushButton::clicked, this, [this] { cmdEnterKeyword_Click(); });
    // The handlers ignore the number passed to them.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(0); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(1); });
}

void frmNewSearch::cmdEnterURL_Click() {
    const QString answer =
        ui::toolkit().inputBox(QStringLiteral("Enter URL"), QStringLiteral("Starting URL"));
    if (answer.isEmpty())
        return;
    // The list keeps what StartingURL makes of the answer, and that is what gets saved. Repeated
    // URLs are not filtered out here.
    lstURL->addItem(define::StartingURL(answer));
}

// The keyword window is made at the first use and shown again while keyword_ still refers to it.
void frmNewSearch::cmdEnterKeyword_Click() {
    if (!keyword_)
        keyword_ = new frmkeyword(*this);
    ui::toolkit().showModal(*keyword_);
}

void frmNewSearch::AppendKeyword(const QString& keyword, const QString& priorityText) {
    // Appended to the list, which owns it.
    auto* entry = new QListWidgetItem(define::MakeKeywordEntry(keyword, priorityText), lstKeywords);
    // keywordsOf reads both parts back from these roles; an entry added without them would be
    // saved with an empty keyword and priority.
    entry->setData(KeywordRole, keyword);
    entry->setData(PriorityRole, priorityText);
}

frmkeyword* frmNewSearch::keywordWindow() const {
    return keyword_;
}

// Leaves Globals::SearchFile alone. The main window emptied it before showing the dialog, so
// finding it still empty tells it to restore the search loaded before.
void frmNewSearch::cmdCancel_Click(int) {
    hide();
}

// When the check fails the dialog stays open with its entries, ready to be corrected.
void frmNewSearch::cmdSave_Click(int) {
    if (!define::CheckDefinition(definition(), ui::toolkit()))
        return;
    SaveSearchDef();
}

// Only a completed save hides the dialog. With the other outcomes it stays open and
// Globals::SearchFile is unchanged.
void frmNewSearch::SaveSearchDef() {
    const QString folder = ui::toolkit().programFolder();
    const define::SaveResult result =
        define::SaveSearchDefinition(definition(), folder, folder, ui::toolkit());
    if (result.outcome == define::SaveOutcome::Saved) {
        // A non-empty path is what makes the main window show the search in its caption and enable
        // Run Search.
        Globals::SearchFile = result.path;
        hide();
    } else if (result.outcome == define::SaveOutcome::KeptExisting) {
        // The existing file was kept, so the focus goes to the name, where another can be typed.
        txtSearchName->setFocus();
    }
}

define::SearchDefinition frmNewSearch::definition() const {
    return {txtSearchName->text(), itemsOf(*lstURL), keywordsOf(*lstKeywords)};
}

// Escape arrives here and is treated as Cancel, so the entries survive it.
void frmNewSearch::reject() {
    cmdCancel_Click(0);
}

// QDialog's own handler would call reject(), which here only hides. Accepting the event directly
// lets the close go through, and the window is then deleted.
void frmNewSearch::closeEvent(QCloseEvent* event) {
    event->accept();
}

} // namespace spindrel
