// A whole crawl, headless: the main window opens a prepared search and its Run Search button is
// clicked; every message box is answered at once, with nothing recorded, and the closing
// question is answered No. Prints one line of figures for tools/bench.
//
//   spindrel_crawl_bench prepare FILE START_URL [--visited N] [--visited-prefix URL]
//                                    [--dead N] [--dead-prefix URL]
//   spindrel_crawl_bench run FILE

#include "bench/BenchToolkit.h"
#include "bench/CrawlSearchFile.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

using namespace spindrel;
using Clock = bench::BenchToolkit::Clock;

// The search's keywords: four occur in the generated pages at varied rates, six never do.
const std::vector<std::pair<QString, int>> BenchKeywords{
    {QStringLiteral("spindle"), 8},    {QStringLiteral("crawler"), 5},
    {QStringLiteral("harbour"), 3},    {QStringLiteral("MÜLLER"), 6},
    {QStringLiteral("zeppelin"), 9},   {QStringLiteral("quixotic"), 4},
    {QStringLiteral("lighthouse"), 2}, {QStringLiteral("marmalade"), 7},
    {QStringLiteral("obsidian"), 1},   {QStringLiteral("tangerine"), 10}};

using bench::BenchToolkit;

// Returns 2 for a usage error, which main answers with the usage text. Four arguments are the
// least: program, "prepare", FILE and START_URL. An exception from writing the file passes through
// to main.
int prepare(int argc, char** argv) {
    if (argc < 4)
        return 2;
    bench::SearchSetup setup;
    setup.templateFile = QCoreApplication::applicationDirPath() + QStringLiteral("/template.mdb");
    setup.searchFile = QString::fromLocal8Bit(argv[2]);
    setup.startUrl = QString::fromLocal8Bit(argv[3]);
    setup.keywords = BenchKeywords;
    // Options are read as name and value pairs: "--dead 50" after the URL makes argc 6, so one
    // pass runs with i at 4.
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--visited") == 0)
            setup.visitedLinks = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--visited-prefix") == 0)
            setup.visitedPrefix = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--dead") == 0)
            setup.deadLinks = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--dead-prefix") == 0)
            setup.deadPrefix = QString::fromLocal8Bit(argv[i + 1]);
        else
            return 2;
    }
    bench::PrepareSearchFile(setup);
    return 0;
}

int run(const QString& searchFile) {
    // A prepared file may already hold visited links, so the run's own work is the difference:
    // 1000 visited before and 1501 after print pages=501.
    const bench::SearchCounts before = bench::CountSearch(searchFile);
    BenchToolkit toolkit(QFileInfo(searchFile).absolutePath());
    toolkit.setRecording(false);
    ui::setToolkit(&toolkit);
    long pumps = 0;
    double seconds = 0;
    {
        // The inner scope destroys the window while the toolkit is still installed, and before the
        // file is counted again.
        MainWindow window;
        window.show();
        // The answer has to be in place before the click that asks for a file.
        toolkit.answerOpenFile(searchFile);
        window.openSearchButton->click();
        // Opening the search stays outside the measured time.
        const auto start = Clock::now();
        window.runSearchButton->click();
        // Ends at the closing question, not at the click's return, so whatever the window does
        // after the answer is left out.
        seconds = std::chrono::duration<double>(toolkit.done - start).count();
        // Read before the window goes, so pumps during its destruction are not counted; those
        // while opening the search are.
        pumps = toolkit.pumps;
    }
    // The toolkit is a local, so the global pointer to it is cleared before this function returns.
    ui::setToolkit(nullptr);
    const bench::SearchCounts after = bench::CountSearch(searchFile);

    rusage usage{};
    // The peak covers the whole process, both counts included; Linux gives it in KiB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("run_s=%.3f pages=%ld stored=%ld added=%ld rejected=%ld relevant=%ld "
                "pumps=%ld maxrss_kib=%ld\n",
                seconds, after.visited - before.visited, after.rows - before.rows, toolkit.added,
                toolkit.rejected, after.relevant, pumps, long(usage.ru_maxrss));
    // A run that visited no new page exits with 1, so a script can tell it from a measurement.
    return after.visited > before.visited ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        if (argc >= 2 && std::strcmp(argv[1], "prepare") == 0) {
            const int rc = prepare(argc, argv);
            if (rc == 2)
                std::cerr << "usage: spindrel_crawl_bench prepare FILE START_URL [--visited N] "
                             "[--visited-prefix URL] [--dead N] [--dead-prefix URL]\n";
            return rc;
        }
        if (argc == 3 && std::strcmp(argv[1], "run") == 0)
            return run(QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& e) {
        std::cerr << "spindrel_crawl_bench: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: spindrel_crawl_bench prepare FILE START_URL [...] | run FILE\n";
    return 2;
}
