/*
 * Lets the user put together a new search and stores it as a search file. The lists themselves are
 * the only store for the URLs and keywords, and definition() reads them afresh whenever it is
 * needed. Save first has the definition checked, then saveSearchDefinition writes it and keeps the
 * resulting path in saved_. Hiding leaves the object and its contents alive, while closing deletes
 * it, so code that holds a pointer to the dialog must tell the two apart.
 */
#include "windows/NewSearchDialog.h"

#include "search/KeywordEntry.h"
#include "search/SaveSearch.h"
#include "search/StartingURL.h"
#include "toolkit/Toolkit.h"
#include "windows/Controls.h"
#include "windows/KeywordDialog.h"
#include "windows/Look.h"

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
// Must differ from KeywordRole: a second setData under the same role would overwrite the keyword.
constexpr int PriorityRole = Qt::UserRole + 1;

std::vector<QString> itemsOf(const QListWidget& list) {
    std::vector<QString> items;
    items.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row)
        items.push_back(list.item(row)->text());
    return items;
}

// Reads the stored roles, not the shown text. An item without them would give two empty texts, so
// entries must enter the list through AppendKeyword.
std::vector<search::EnteredKeyword> keywordsOf(const QListWidget& list) {
    std::vector<search::EnteredKeyword> keywords;
    keywords.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem& item = *list.item(row);
        keywords.push_back({item.data(KeywordRole).toString(), item.data(PriorityRole).toString()});
    }
    return keywords;
}

} // namespace

NewSearchDialog::NewSearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewSearch"));
    // Takes effect on close() only; hide() does not delete, so savedSearch can still be read after
    // a save.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Define a New Search"));
    ui::sizeClientInTwips(*this, 6525, 4290);
    ui::paintBackground(*this);

    bannerPicture = ui::makeBanner(*this, 120, 120, 6300, 660);
    nameLabel = ui::makeLabel(*this, "Label1", QStringLiteral("Name for New Search:"), 120, 1080,
                              2655, 375);
    txtSearchName = ui::makeTextBox(*this, "txtSearchName", 2880, 1080, 3015, 375);
    entriesLabel =
        ui::makeLabel(*this, "Label2",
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
    // Enter pressed in the name box therefore hides the window without saving; what was typed
    // stays.
    cmdCancel->setDefault(true);

    // The designed focus order; the labels take no focus.
    QWidget::setTabOrder(lstKeywords, lstURL);
    // Each call places its second widget right behind its first, so the chain has to be built from
    // front to back.
    QWidget::setTabOrder(lstURL, cmdCancel);
    QWidget::setTabOrder(cmdCancel, cmdSave);
    QWidget::setTabOrder(cmdSave, cmdEnterURL);
    QWidget::setTabOrder(cmdEnterURL, cmdEnterKeyword);
    QWidget::setTabOrder(cmdEnterKeyword, txtSearchName);
    lstKeywords->setFocus();

    connect(cmdEnterURL, &QPushButton::clicked, this, [this] { enterURL(); });
    connect(cmdEnterKeyword, &QPushButton::clicked, this, [this] { enterKeyword(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { save(); });
}

void NewSearchDialog::enterURL() {
    const QString answer =
        ui::toolkit().inputBox(QStringLiteral("Enter URL"), QStringLiteral("Starting URL"));
    // QtToolkit gives an empty text both for a cancelled box and for OK on an empty field; neither
    // adds a row.
    if (answer.isEmpty())
        return;
    // The list holds what StartingURL returns, and itemsOf later reads that same text for the
    // save.
    lstURL->addItem(search::StartingURL(answer));
}

void NewSearchDialog::enterKeyword() {
    // The QPointer turns null when the keyword window is destroyed, so the next press makes a new
    // one; a window that was merely hidden is used again.
    if (!keyword_)
        keyword_ = new KeywordDialog(*this);
    ui::toolkit().showModal(*keyword_);
}

void NewSearchDialog::AppendKeyword(const QString& keyword, const QString& priorityText) {
    // Appended to the list, which owns it.
    auto* entry = new QListWidgetItem(search::MakeKeywordEntry(keyword, priorityText), lstKeywords);
    entry->setData(KeywordRole, keyword);
    entry->setData(PriorityRole, priorityText);
}

KeywordDialog* NewSearchDialog::keywordWindow() const {
    return keyword_;
}

// If the window was opened through QtToolkit's showModal, the hide event also ends that wait.
void NewSearchDialog::cancel() {
    hide();
}

void NewSearchDialog::save() {
    if (!search::CheckDefinition(definition(), ui::toolkit()))
        return;
    saveSearchDefinition();
}

// Makes no check of its own; save() is the way in that runs CheckDefinition first.
void NewSearchDialog::saveSearchDefinition() {
    const search::SaveResult result = search::SaveSearchDefinition(
        definition(), ui::toolkit().templateFile(), ui::toolkit().programFolder(), ui::toolkit());
    // With an outcome other than these two, the window stays open and saved_ keeps its earlier
    // value.
    if (result.outcome == search::SaveOutcome::Saved) {
        saved_ = result.path;
        hide();
    } else if (result.outcome == search::SaveOutcome::KeptExisting) {
        txtSearchName->setFocus();
    }
}

search::SearchDefinition NewSearchDialog::definition() const {
    // The windows keep no crawl policy in the search: it is crawled as it always was.
    return {txtSearchName->text(), itemsOf(*lstURL), keywordsOf(*lstKeywords), std::nullopt};
}

// QDialog's own reject would also set the result and emit finished and rejected. Here Esc emits
// neither, so callers must watch for the window being hidden.
void NewSearchDialog::reject() {
    cancel();
}

// QDialog's version would call reject and merely hide. Accepting the event lets the close
// complete, and WA_DeleteOnClose then deletes the dialog.
void NewSearchDialog::closeEvent(QCloseEvent* event) {
    event->accept();
}

} // namespace spindrel
