// The window program as a real process: what it prints and how it ends before any window is
// shown, in an environment with no display.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What one run left behind. The exit code starts at -1, which is none of the codes the tests
// expect.
struct Ended {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// An environment where Qt would find no display and the user chose no platform.
QProcessEnvironment withoutDisplay() {
    // Starts from the test's own environment, so everything but the three display variables still
    // reaches the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// ASSERT_TRUE returns only from this function, not from the test. After a failed start run() goes
// on, finds nothing to wait for and leaves finished false, which the tests check first.
void start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(withoutDisplay());
    process.start(QStringLiteral(SPINDREL_WINDOW_PATH), arguments);
    ASSERT_TRUE(process.waitForStarted());
}

Ended run(const QStringList& arguments) {
    QProcess process;
    start(process, arguments);
    Ended ended;
    // A run that does not end within a minute is killed and counts as not finished. The second
    // wait lets the killed process end before its status and output are read.
    ended.finished = process.waitForFinished(60000);
    if (!ended.finished) {
        process.kill();
        process.waitForFinished();
    }
    // QProcess gives a meaningful exit code only for a normal exit, so crashed has to be looked at
    // along with exitCode.
    ended.crashed = process.exitStatus() == QProcess::CrashExit;
    ended.exitCode = process.exitCode();
    ended.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ended.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ended;
}

} // namespace

TEST(WindowProgram, HelpAndVersionNeedNoDisplay) {
    const struct {
        QStringList arguments;
        const char* outStart;
    } cases[] = {
        {{QStringLiteral("--help")}, "Usage: spindrel [options] [SEARCH.mdb]\n"},
        {{QStringLiteral("-h")}, "Usage: spindrel [options] [SEARCH.mdb]\n"},
        {{QStringLiteral("--version")}, "spindrel " SPINDREL_VERSION "\n"},
        {{QStringLiteral("-V")}, "spindrel " SPINDREL_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const Ended ended = run(c.arguments);
        ASSERT_TRUE(ended.finished && !ended.crashed) << c.outStart;
        EXPECT_EQ(ended.exitCode, 0) << ended.err.toStdString();
        // Only the beginning is compared, since the help goes on behind its usage line.
        EXPECT_TRUE(ended.out.startsWith(QString::fromUtf8(c.outStart))) << ended.out.toStdString();
        EXPECT_EQ(ended.err, QString());
    }
}

TEST(WindowProgram, WithoutADisplayItPrintsOneLineInsteadOfQtsAbort) {
    const Ended ended = run({QStringLiteral("some.mdb")});
    ASSERT_TRUE(ended.finished);
    // Qt aborts the process when it can start no platform plugin, and that would show here as a
    // crash.
    EXPECT_FALSE(ended.crashed) << ended.err.toStdString();
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.err,
              QStringLiteral("spindrel: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "the windows need one - use spindrel-cli, or "
                             "QT_QPA_PLATFORM=offscreen\n"));
    EXPECT_EQ(ended.out, QString());
}

TEST(WindowProgram, UnknownOptionsAndASecondFileAreUsageErrors) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--no-such-option")},
          QStringList{QStringLiteral("-x"), QStringLiteral("s.mdb")},
          QStringList{QStringLiteral("a.mdb"), QStringLiteral("b.mdb")}}) {
        const Ended ended = run(arguments);
        ASSERT_TRUE(ended.finished && !ended.crashed) << arguments.join(u' ').toStdString();
        // run() takes the display away here too, so 2 instead of 1 shows that the arguments are
        // judged before a display is looked for.
        EXPECT_EQ(ended.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(ended.err.startsWith(QStringLiteral("spindrel: "))) << ended.err.toStdString();
        EXPECT_TRUE(ended.err.contains(QStringLiteral("\nUsage: spindrel ")))
            << ended.err.toStdString();
        EXPECT_EQ(ended.out, QString());
    }
}

TEST(WindowProgram, AFileAndQtsPlatformOptionStartTheWindowsUntilTheProgramIsEnded) {
    // -platform reaches Qt: without it Qt would find no display here and the program would end.
    QTemporaryDir runtime;
    QProcess process;
    QProcessEnvironment environment = withoutDisplay();
    // The temporary folder serves as runtime directory and as the place of a file that does not
    // exist. It is declared before the process, so it is removed only after the process object is
    // gone.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SPINDREL_WINDOW_PATH),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                   runtime.filePath(QStringLiteral("missing.mdb"))});
    ASSERT_TRUE(process.waitForStarted());
    // Here the timeout is the success: a program still running after 1.5 seconds did not stop at
    // the missing display or the missing file.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    process.terminate();
    // Only the end within ten seconds counts; how the program ends when asked to, by exit code or
    // signal, is left open.
    EXPECT_TRUE(process.waitForFinished(10000));
}
