// Takes the README's pictures of the four windows from the real windows, offscreen. A search is
// defined through the new-search and keyword windows and saved, run through the main window
// over a small site on loopback, and its report opened, each step through the windows' own
// buttons. The scripted toolkit answers every box as a user would; the run's link messages are
// answered at once.
//
//   spindrel_shots FOLDER     writes main-window-run.png, new-search.png, keyword.png and
//                             report.png into FOLDER
#include "shots/GardenSite.h"
#include "shots/WindowPicture.h"
#include "tests/support/Headless.h"
#include "tests/support/ScriptedToolkit.h"
#include "windows/KeywordDialog.h"
#include "windows/Look.h"
#include "windows/MainWindow.h"
#include "windows/NewSearchDialog.h"
#include "windows/QtToolkit.h"
#include "windows/ReportWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace spindrel;

namespace {

// The link message pictured beside the main window: the first once the caption counts this
// many pages, in the middle of the run.
const QString PicturedAtCaption = QStringLiteral("4");

struct Keyword {
    const char* keyword;
    const char* priority;
};
const Keyword Keywords[] = {{"spider", "8"}, {"silk", "6"}, {"web", "4"}};

// Writes the pictures into one folder and counts those written.
class Pictures {
public:
    explicit Pictures(QString folder) : folder_(std::move(folder)) {}

    void save(const QImage& picture, const char* name) {
        const QString path = QDir(folder_).filePath(QLatin1String(name));
        if (!picture.isNull() && shots::savePicture(picture, path)) {
            std::printf("wrote %s (%d x %d)\n", qPrintable(path), picture.width(),
                        picture.height());
            ++written_;
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
    }
    int written() const { return written_; }

private:
    QString folder_;
    int written_ = 0;
};

QImage alone(QWidget& window) {
    return shots::onDesktop({{shots::framed(window), {0, 0}}});
}

// Defines the search through New Search: a name, two starting URLs and three keywords, then
// Save. The keyword window is pictured with its last keyword typed, the new-search window with
// every entry in place.
void defineSearch(MainWindow& window, ui::ScriptedToolkit& toolkit, const shots::GardenSite& site,
                  Pictures& pictures) {
    toolkit.actInModal([&](QWidget& shown) {
        auto& define = dynamic_cast<NewSearchDialog&>(shown);
        define.txtSearchName->setText(QStringLiteral("Garden spiders"));
        for (const QString& url : {site.typedHome(), site.about()}) {
            toolkit.answerInput(url);
            define.cmdEnterURL->click();
        }
        for (const Keyword& entry : Keywords) {
            toolkit.actInModal([&](QWidget& keywordWindow) {
                auto& dialog = dynamic_cast<KeywordDialog&>(keywordWindow);
                dialog.txtkeyword->setText(QString::fromLatin1(entry.keyword));
                dialog.txtPriority->setText(QString::fromLatin1(entry.priority));
                if (&entry == &Keywords[std::size(Keywords) - 1]) {
                    QCoreApplication::processEvents();
                    pictures.save(alone(dialog), "keyword.png");
                }
                dialog.okButton->click();
            });
            define.cmdEnterKeyword->click();
        }
        define.txtSearchName->setFocus();
        QCoreApplication::processEvents();
        pictures.save(alone(define), "new-search.png");
        define.cmdSave->click();
    });
    window.newSearchButton->click();
}

// Runs the search; one link message of the run is shown as the program shows it and pictured
// with the main window, whose caption counts the pages visited. The closing question is
// answered Yes, which opens the report.
void runSearch(MainWindow& window, ui::ScriptedToolkit& toolkit, Pictures& pictures) {
    bool pictured = false;
    toolkit.onMessage([&](const ui::RecordedMessage& message) {
        if (pictured || message.buttons != ui::MessageButtons::OkCancelSearch ||
            window.windowTitle() != PicturedAtCaption)
            return;
        pictured = true;
        const auto box = ui::makeMessageBox(message.text, message.buttons, message.title);
        box->show();
        QCoreApplication::processEvents();
        const QImage main = shots::framed(window);
        const QImage shownBox = shots::framed(*box);
        pictures.save(shots::onDesktop(
                          {{main, {0, 0}},
                           {shownBox, {main.width() - shownBox.width() - 24, main.height() + 12}}}),
                      "main-window-run.png");
        box->hide();
    });
    toolkit.answerMessage(ui::MessageAnswer::Yes);
    window.runSearchButton->click();
    toolkit.onMessage({});
}

} // namespace

int main(int argc, char** argv) {
    test::useOffscreenWithoutProxy();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spindrel"));
    ui::useDesignedDefaultFont();
    if (argc != 2) {
        std::fputs("usage: spindrel_shots FOLDER\n", stderr);
        return 2;
    }
    Pictures pictures(QString::fromLocal8Bit(argv[1]));

    QTemporaryDir programFolder;
    if (!programFolder.isValid() ||
        !QFile::copy(QStringLiteral(SPINDREL_TEMPLATE_FILE),
                     programFolder.filePath(QStringLiteral("template.mdb")))) {
        std::fputs("cannot make a program folder with template.mdb\n", stderr);
        return 1;
    }
    ui::ScriptedToolkit toolkit(programFolder.path());
    ui::setToolkit(&toolkit);
    const shots::GardenSite site;

    int status = 0;
    {
        MainWindow window;
        window.show();
        defineSearch(window, toolkit, site, pictures);
        if (window.searchFile().isEmpty()) {
            std::fputs("the search was not saved\n", stderr);
            status = 1;
        } else {
            runSearch(window, toolkit, pictures);
            if (ReportWindow* report = window.reportWindow()) {
                QCoreApplication::processEvents();
                pictures.save(alone(*report), "report.png");
            }
        }
        for (const ui::RecordedMessage& message : toolkit.messages())
            if (message.buttons == ui::MessageButtons::Ok &&
                !message.text.endsWith(QStringLiteral(" added")) &&
                !message.text.endsWith(QStringLiteral(" rejected as duplicate")))
                std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
    }
    ui::setToolkit(nullptr);
    return status == 0 && pictures.written() == 4 ? 0 : 1;
}
