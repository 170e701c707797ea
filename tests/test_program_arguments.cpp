// krzsweeper's command line: --help and --version answer without a window
// and without a display; wrong arguments end the program with status 1.
// And its start with few threads to be had.
#include "krz_fixture.h"
#include "test_desktop.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>

class ProgramArgumentsTest : public QObject {
    Q_OBJECT
private slots:
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display"); // offscreen, else no display at all
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString version = QString("krzsweeper ") + KRZ_VERSION + "\n";
        QTest::newRow("--help") << QStringList{"--help"} << false << 0 << "[options] [PATH]" << "";
        QTest::newRow("-h after a path") << QStringList{"A.KRZ", "-h"} << false << 0 << "A .KRZ file to show" << "";
        QTest::newRow("--version") << QStringList{"--version"} << false << 0 << version << "";
        QTest::newRow("-v") << QStringList{"-v"} << false << 0 << version << "";
        QTest::newRow("two paths") << QStringList{"A.KRZ", "B.KRZ"} << true << 1 << "" << "krzsweeper: one PATH at most";
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << true << 1 << "" << "Unknown option 'bogus'";
        // Without a display, wrong arguments are still told, not ended by the toolkit.
        QTest::newRow("two paths, no display") << QStringList{"A.KRZ", "B.KRZ"} << false << 1 << "" << "krzsweeper: one PATH at most";
        QTest::newRow("an unknown option, no display") << QStringList{"--bogus"} << false << 1 << "" << "Unknown option 'bogus'";
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        if (display)
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(KRZSWEEPER_BINARY, arguments);
        QVERIFY(program.waitForFinished());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    }

    // As a user who may have only so many threads (RLIMIT_NPROC), with and
    // without a session bus, offscreen and on an X server (where the
    // accessibility bridge waits on the bus's thread): the browser starts
    // and shows a file, or the program says why it cannot and ends; it
    // never waits for a thread that cannot be made.
    void startsWithFewThreads_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("bus");
        QTest::addColumn<int>("processes"); // the limit, the main thread included
        QTest::addColumn<QString>("ends");  // the message it ends with; empty when the window comes up
        QTest::addColumn<QString>("note");  // what it says on standard error when it starts
        const QString none = "krzsweeper: no thread can be made";
        const QString noBridge = "krzsweeper: only 1 thread can be made; the windows need 2";
        const QString noBus = "starting without the session bus";
        for (const char* platform : {"offscreen", "xcb"})
            for (const bool bus : {false, true})
                for (const int processes : {1, 2, 3, 4, 5, 8, 16, 32}) {
                    const bool x = QString(platform) == "xcb"; // the display connection's reader takes one
                    QString ends, note;
                    if (processes == 1 || (x && processes == 2))
                        ends = none;
                    else if (x && processes == 3)
                        ends = noBridge;
                    else if (!x && bus && processes == 2)
                        note = noBus;
                    QTest::addRow("%s, %s, %d", platform, bus ? "bus" : "no bus", processes)
                        << platform << bus << processes << ends << note;
                }
    }
    void startsWithFewThreads()
    {
        QFETCH(QString, platform);
        QFETCH(bool, bus);
        QFETCH(int, processes);
        QFETCH(QString, ends);
        QFETCH(QString, note);
        if (::geteuid() != 0)
            QSKIP("needs root, to run as a user with no other processes");
        if (platform == "xcb" && !xServer_)
            xServer_ = std::make_unique<TestXServer>();
        if (platform == "xcb" && xServer_->Display().isEmpty())
            QSKIP("no X server (Xvfb) to start on");
        if (bus && !bus_)
            bus_ = std::make_unique<TestSessionBus>();
        if (bus)
            QVERIFY2(!bus_->Address().isEmpty(), "no session bus (dbus-daemon)");
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::WriteOther | QFileDevice::ExeOther));
        const QString file = dir.filePath("SHOWN.KRZ");
        fixture::WriteFile(file.toStdString(), fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
        // No other process counts against the user: each row has one of its own.
        const uid_t user = 60000 + static_cast<uid_t>(::getpid() % 100) * 50 + static_cast<uid_t>(++rows_);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"})
            environment.remove(name);
        environment.insert("QT_QPA_PLATFORM", platform);
        if (platform == "xcb")
            environment.insert("DISPLAY", xServer_->Display());
        if (bus)
            environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_->Address());
        environment.insert("HOME", dir.path());
        const QString runtime = dir.filePath("run"); // the user's own, as the desktop makes it
        QVERIFY(QDir().mkdir(runtime) && ::chown(QFile::encodeName(runtime).constData(), user, user) == 0);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        // The leak check at exit needs a thread of its own, which it cannot have here.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        program.setProcessEnvironment(environment);
        program.setChildProcessModifier([processes, user] {
            const rlimit limit{static_cast<rlim_t>(processes), static_cast<rlim_t>(processes)};
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(121);
        });
        program.start(KRZSWEEPER_BINARY, {file});
        QVERIFY(program.waitForStarted());
        if (!ends.isEmpty()) {
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitCode(), 1);
            const QByteArray err = program.readAllStandardError();
            QVERIFY2(err.contains(ends.toUtf8()), err.constData());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForEvents(program.processId()), 30000);
        QTest::qWait(300); // and still, after anything it had yet to paint
        QVERIFY(WaitsForEvents(program.processId()));
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished());
        const QByteArray err = program.readAllStandardError();
        if (note.isEmpty())
            QVERIFY2(!err.contains("krzsweeper:"), err.constData());
        else
            QVERIFY2(err.contains(note.toUtf8()), err.constData());
    }

private:
    std::unique_ptr<TestXServer> xServer_; // started for the first row that needs it
    std::unique_ptr<TestSessionBus> bus_;
    int rows_ = 0;
};

QTEST_MAIN(ProgramArgumentsTest)
#include "test_program_arguments.moc"
