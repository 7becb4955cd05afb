// A crawl through the main window that ends itself with SIGKILL at a chosen moment, for the
// tests that kill real processes. Every message the run shows is printed as a line, and
// "#visited N" once the Nth visit is stored.
//
//   killable_crawl crawl FILE [message:N | visited:N | stop:N | none | quit] [ANSWER_US]
//                  [TIMEOUT_MS]
//       ANSWER_US: how long each message takes to be answered, as a user would (default 0)
//       TIMEOUT_MS: the time limit of each fetch instead of the program's own
//       stop:N: no kill; at the Nth message "#stopping" is printed and the process stops itself
//       with SIGSTOP, until it is sent SIGCONT, and then runs on to the end
//       quit: no kill; the question after the run is answered Yes, and with the report open
//       Quit is pressed and the program ends through its event loop as it does for a user
//   killable_crawl save FOLDER NAME URLS DELAY_US
//       saves the search NAME with URLS starting URLs, killed DELAY_US after the save began
#include "failure/Failure.h"
#include "fetch/Fetcher.h"
#include "search/SearchDatabase.h"
#include "tests/support/Headless.h"
#include "tests/support/ScriptedToolkit.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace spindrel;

namespace {

void say(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    // Written at once, so that the lines before a kill are all there.
    if (::write(STDOUT_FILENO, bytes.constData(), std::size_t(bytes.size())) < 0)
        std::_Exit(3);
}

[[noreturn]] void killNow() {
    std::raise(SIGKILL);
    std::_Exit(4);
}

int crawl(const QString& file, const QString& killAt, long answerUs, long timeoutMs) {
    const QString kind = killAt.section(u':', 0, 0);
    const long at = killAt.section(u':', 1).toLong();
    ui::ScriptedToolkit toolkit(QFileInfo(file).absolutePath());
    ui::setToolkit(&toolkit);
    toolkit.setRecording(false);
    MainWindow window;
    if (timeoutMs > 0)
        window.fetcher().setTimeoutOverrideForTesting(std::chrono::milliseconds(timeoutMs));
    toolkit.answerOpenFile(file);
    window.openSearchButton->click();

    long messages = 0;
    toolkit.onMessage([&](const ui::RecordedMessage& message) {
        say(message.text);
        if (answerUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(answerUs));
        ++messages;
        if (kind == QLatin1String("message") && messages == at)
            killNow();
        if (kind == QLatin1String("stop") && messages == at) {
            say(QStringLiteral("#stopping"));
            std::raise(SIGSTOP);
        }
    });
    QString caption = window.windowTitle();
    toolkit.onPump([&](long) {
        // The first pump after the caption counts a visit is the walk's, after the commit.
        if (window.windowTitle() == caption || !window.running())
            return;
        caption = window.windowTitle();
        say(QStringLiteral("#visited ") + caption);
        if (kind == QLatin1String("visited") && caption.toLong() == at)
            killNow();
    });
    // Unscripted, every link message takes OK and the question after the run Yes.
    window.runSearch();
    if (kind != QLatin1String("quit"))
        return 0;
    if (!window.reportWindow())
        return 5;
    say(QStringLiteral("#quit"));
    QTimer::singleShot(0, &window, [&window] { window.quitButton->click(); });
    return QApplication::exec();
}

int save(const QString& folder, const QString& name, int urls, long delayUs) {
    std::vector<QString> starting;
    for (int i = 0; i < urls; ++i)
        starting.push_back(QStringLiteral("http://127.0.0.1:9/saved%1.html").arg(i));
    std::thread killer([delayUs] {
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        killNow();
    });
    killer.detach();
    try {
        search::CreateSearchDatabase(folder, search::TemplatePath(folder),
                                     search::SearchPath(folder, name), starting,
                                     {{QStringLiteral("saved"), QStringLiteral("5")}});
    } catch (const Failure& failure) {
        say(QStringLiteral("Save search: ") + failure.description());
        return 1;
    }
    say(QStringLiteral("#saved"));
    // The save ended before the kill came: wait for it, as a kill after the save.
    pause();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    test::useOffscreenWithoutProxy();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("crawl"))
        return crawl(args[2], args.value(3, QStringLiteral("none")), args.value(4).toLong(),
                     args.value(5).toLong());
    if (args.size() == 6 && args[1] == QLatin1String("save"))
        return save(args[2], args[3], args[4].toInt(), args[5].toLong());
    std::fputs("usage: killable_crawl crawl FILE [message:N|visited:N|stop:N|none|quit] "
               "[ANSWER_US] [TIMEOUT_MS]\n"
               "       killable_crawl save FOLDER NAME URLS DELAY_US\n",
               stderr);
    return 2;
}
