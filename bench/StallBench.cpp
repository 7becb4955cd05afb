// How long the main window goes without handling events while it visits the hardest pages.
// Each page kind is served alone on loopback and visited by Run Search (a search with `new`'s
// policy, its link reader html or literal, one page); a timer on the main thread ticks every
// millisecond, and the longest gap between two ticks is the window's longest stall. A second
// run of each page clicks Cancel Search as soon as the server has sent the page, and times the
// click's answer: from the click to the end of the run. Prints one line per page and reader.
//
//   spindrel_stall_bench [KIND...]    KIND: small tags attributes unclosed nesting text links

#include "bench/BenchToolkit.h"
#include "bench/CrawlSearchFile.h"
#include "fetch/FetchLimits.h"
#include "search/CrawlPolicy.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/support/LoopbackServer.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace spindrel;
using Clock = bench::BenchToolkit::Clock;

// A little under the body limit, so that every page is read whole.
constexpr std::size_t PageBytes = fetch::MaxBodyBytes - 4096;

std::string repeatedTo(const std::string& head, const std::string& unit, const std::string& tail) {
    std::string page = head;
    page.reserve(PageBytes);
    while (page.size() + unit.size() + tail.size() <= PageBytes)
        page += unit;
    return page + tail;
}

std::string base36(unsigned n) {
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    do {
        s.insert(s.begin(), digits[n % 36]);
        n /= 36;
    } while (n != 0);
    return s;
}

struct PageKind {
    const char* name;
    std::function<std::string()> make;
};

const std::vector<PageKind>& pageKinds() {
    static const std::vector<PageKind> kinds{
        {"small", [] { return std::string("<p>spindle</p><a href=\"end.html\">end</a>"); }},
        {"tags",
         [] {
             return repeatedTo("<html><body>", "<p><b>spindle</b> <i>x</i><span>y</span></p>\n",
                               "<a href=\"end.html\">end</a></body></html>");
         }},
        {"attributes",
         [] {
             std::string page = "<html><body><div";
             page.reserve(PageBytes);
             for (unsigned i = 0; page.size() + 64 < PageBytes; ++i)
                 page += " a" + base36(i) + "=1";
             return page + "><a href=\"end.html\">end</a></div></body></html>";
         }},
        {"unclosed",
         [] {
             return repeatedTo("<html><body>",
                               "<a href=\"u.html\"><b><i>spindle crawler harbour words words "
                               "words words words words words words words words words words "
                               "words words words words words words words words words words "
                               "words words words words words words words words words words "
                               "words words words words words words words ",
                               "</body></html>");
         }},
        {"nesting",
         [] { return repeatedTo("<html><body>", "<div>", "<a href=\"end.html\">end</a>"); }},
        {"text",
         [] {
             return repeatedTo("", "spindle crawler harbour MÜLLER words of plain text\n",
                               "<a href=\"end.html\">end</a>");
         }},
        {"links",
         [] {
             std::string page = "<html><body>";
             page.reserve(PageBytes);
             for (unsigned i = 0; i < (1u << 20); ++i)
                 page += "<a href=\"" + base36(i) + "\">";
             return page + "</body></html>";
         }},
    };
    return kinds;
}

using bench::BenchToolkit;

struct Figures {
    double longestGapMs = 0;
    double runSeconds = 0;
    double cancelAnswerMs = -1; // when cancelled
    long rows = 0;              // links stored after the run
};

class Bench {
public:
    explicit Bench(const QString& folder) : folder_(folder) {
        server_.handle("/page.html", [this](const httplib::Request&, httplib::Response& response) {
            std::shared_ptr<const std::string> body;
            {
                std::lock_guard lock(mutex_);
                body = page_;
            }
            // Written as it is, uncompressed, so that the time after the last byte is the
            // program's alone; the watcher clicks once the last byte is out.
            response.set_content_provider(
                body->size(), "text/html; charset=utf-8",
                [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    const std::size_t part = std::min<std::size_t>(length, 1 << 20);
                    if (!sink.write(body->data() + offset, part))
                        return false;
                    if (offset + part == body->size()) {
                        std::lock_guard lock(mutex_);
                        served_ = true;
                        servedChanged_.notify_all();
                    }
                    return true;
                });
        });
    }

    void serve(std::string page) {
        std::lock_guard lock(mutex_);
        page_ = std::make_shared<const std::string>(std::move(page));
    }

    Figures run(search::LinkReading reading, bool cancel) {
        const QString file = folder_ + QStringLiteral("/stall.mdb");
        bench::SearchSetup setup;
        setup.templateFile =
            QCoreApplication::applicationDirPath() + QStringLiteral("/template.mdb");
        setup.searchFile = file;
        setup.startUrl = server_.qurl("/page.html");
        setup.keywords = {{QStringLiteral("spindle"), 8},
                          {QStringLiteral("crawler"), 5},
                          {QStringLiteral("MÜLLER"), 6},
                          {QStringLiteral("zeppelin"), 9}};
        bench::PrepareSearchFile(setup);
        {
            search::SearchFile search;
            search.open(file, store::OpenMode::Write);
            search::CrawlPolicy policy = search::NewSearchPolicy();
            policy.links = reading;
            policy.limit = 1;
            search.setPolicy(policy);
        }

        BenchToolkit toolkit(folder_);
        toolkit.setRecording(false);
        ui::setToolkit(&toolkit);
        Figures figures;
        {
            MainWindow window;
            window.show();
            toolkit.answerOpenFile(file);
            window.openSearchButton->click();

            Clock::time_point lastTick{};
            Clock::duration longest{};
            QTimer heartbeat;
            heartbeat.setTimerType(Qt::PreciseTimer);
            heartbeat.setInterval(1);
            QObject::connect(&heartbeat, &QTimer::timeout, [&] {
                const Clock::time_point now = Clock::now();
                if (lastTick != Clock::time_point{} && now - lastTick > longest)
                    longest = now - lastTick;
                lastTick = now;
            });

            {
                std::lock_guard lock(mutex_);
                served_ = false;
            }
            std::atomic<Clock::rep> clicked{0};
            std::atomic<bool> stopWatching{false};
            std::thread watcher;
            if (cancel)
                watcher = std::thread([&] {
                    std::unique_lock lock(mutex_);
                    servedChanged_.wait(lock, [&] { return served_ || stopWatching.load(); });
                    if (stopWatching.load())
                        return;
                    lock.unlock();
                    // As a user's click would, it waits for the window's next turn at events.
                    clicked.store(Clock::now().time_since_epoch().count());
                    QMetaObject::invokeMethod(window.cancelSearchButton, "click",
                                              Qt::QueuedConnection);
                });

            heartbeat.start();
            const Clock::time_point start = Clock::now();
            lastTick = start;
            window.runSearchButton->click();
            heartbeat.stop();
            {
                std::lock_guard lock(mutex_);
                stopWatching.store(true);
                servedChanged_.notify_all();
            }
            if (watcher.joinable())
                watcher.join();
            // The gap from the last tick to the run's end counts too.
            if (toolkit.done - lastTick > longest)
                longest = toolkit.done - lastTick;
            figures.longestGapMs = std::chrono::duration<double, std::milli>(longest).count();
            figures.runSeconds = std::chrono::duration<double>(toolkit.done - start).count();
            if (clicked.load() != 0)
                figures.cancelAnswerMs =
                    std::chrono::duration<double, std::milli>(
                        toolkit.done - Clock::time_point(Clock::duration(clicked.load())))
                        .count();
            // Events the run left behind (the click, when it came after the run) go now.
            QCoreApplication::processEvents();
        }
        ui::setToolkit(nullptr);
        figures.rows = bench::CountSearch(file).rows;
        return figures;
    }

private:
    QString folder_;
    test::LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable servedChanged_;
    std::shared_ptr<const std::string> page_;
    bool served_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<std::string> wanted(argv + 1, argv + argc);
    QTemporaryDir folder;
    folder.setAutoRemove(!qEnvironmentVariableIsSet("STALL_BENCH_KEEP"));
    try {
        Bench bench(folder.path());
        std::printf("%-11s %-7s %10s %8s %12s %10s %8s\n", "page", "reader", "stall_ms", "run_s",
                    "cancel_ms", "c_stall_ms", "rows");
        for (const PageKind& kind : pageKinds()) {
            if (!wanted.empty() &&
                std::find(wanted.begin(), wanted.end(), kind.name) == wanted.end())
                continue;
            bench.serve(kind.make());
            for (const search::LinkReading reading :
                 {search::LinkReading::Html, search::LinkReading::Literal}) {
                const Figures plain = bench.run(reading, false);
                const Figures cancelled = bench.run(reading, true);
                std::printf("%-11s %-7s %10.1f %8.3f %12.1f %10.1f %8ld\n", kind.name,
                            reading == search::LinkReading::Html ? "html" : "literal",
                            plain.longestGapMs, plain.runSeconds, cancelled.cancelAnswerMs,
                            cancelled.longestGapMs, plain.rows);
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "spindrel_stall_bench: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
