#pragma once

#include "toolkit/EventPump.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace spindrel::ui {

inline const QString ProgramName = QStringLiteral("Spindrel");

// YesNoDefaultNo is a question whose Yes loses data: Enter, pressed by habit, must not answer
// it. OkCancelSearch is the box of a link found during a run: OK goes on, Cancel Search ends the
// run after the page in progress.
enum class MessageButtons { Ok, YesNo, YesNoDefaultNo, OkCancelSearch };
enum class MessageAnswer { Ok, Yes, No, CancelSearch };

// Everything the windows and the crawl ask of the window system beyond their own widgets:
// messages, input, modal showing, the file-open dialog, the event pump and the program folder.
// The program uses the Qt implementation; tests use a scripted one that records and answers.
class Toolkit : public EventPump {
public:
    // A modal message box. With YesNo, Yes is the default button; with YesNoDefaultNo, No is;
    // with OK and Cancel Search, OK is. An empty title shows the program's name.
    virtual MessageAnswer messageBox(const QString& text,
                                     MessageButtons buttons = MessageButtons::Ok,
                                     const QString& title = {}) = 0;
    // Whether a box of OK and Cancel Search would be seen now: false while such boxes are
    // answered OK unread, so that a crawl need not write the text of each link's box.
    virtual bool showsLinkBoxes() const { return true; }

    // Presses Cancel Search in the box that offers it and is up. When none is up, the next box
    // that offers it is answered so at once, without being shown. Lets a window that is being
    // closed end a run whose boxes would otherwise keep it waiting.
    virtual void pressCancelSearch() = 0;

    // A modal input box with no default text; the empty text when the user cancels.
    virtual QString inputBox(const QString& prompt, const QString& title) = 0;

    // Shows the window modally; returns once it is hidden or closed.
    virtual void showModal(QWidget& window) = 0;

    // The file-open dialog: the chosen file's full path, or the empty text on cancel.
    // The filter is written as the program gives it: "description | pattern". Files named as
    // one of hiddenNames are not listed, whatever folder the user goes to.
    virtual QString openFileName(const QString& filter, const QString& initialFolder,
                                 const QStringList& hiddenNames) = 0;

    // The full path of the folder of searches, without a trailing separator: the folder that
    // holds the program in the build tree, the user's own folder when installed
    // (toolkit/ProgramFolders.h).
    virtual QString programFolder() const = 0;
    // The template every new search is copied from.
    virtual QString templateFile() const = 0;
};

// The toolkit in use. The program installs the Qt one at start-up, a test its scripted one.
Toolkit& toolkit();
void setToolkit(Toolkit* toolkit);

} // namespace spindrel::ui
