// krzsweeper's command line: --help and --version answer without a window
// and without a display; wrong arguments end the program with status 1.
// And its start with few threads to be had.
#include "krz_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether the process's main thread waits for events: it has started and
// has nothing left to do, painting included.
bool WaitsForEvents(qint64 pid)
{
    QFile call(QString("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const long number = call.readAll().split(' ').value(0).toLong();
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

} // namespace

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

    // As a user who may have only so many threads (RLIMIT_NPROC), the
    // browser starts and shows a file: the toolkit's painting waits for
    // threads of its pool, which must never be ones that cannot be made.
    // Without a single thread to spare it says so and ends.
    void startsWithFewThreads_data()
    {
        QTest::addColumn<int>("processes"); // the limit, the main thread included
        QTest::newRow("main thread alone") << 1;
        QTest::newRow("one more") << 2;
        QTest::newRow("two more") << 3;
    }
    void startsWithFewThreads()
    {
        QFETCH(int, processes);
        if (::geteuid() != 0)
            QSKIP("needs root, to run as a user with no other processes");
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
        const QString file = dir.filePath("SHOWN.KRZ");
        fixture::WriteFile(file.toStdString(), fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
        const uid_t user = 60000 + static_cast<uid_t>(::getpid() % 5000); // no other process counts against it
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", dir.path());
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
        if (processes == 1) {
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitCode(), 1);
            QVERIFY(program.readAllStandardError().contains("krzsweeper: no thread can be made"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForEvents(program.processId()), 30000);
        QTest::qWait(300); // and still, after anything it had yet to paint
        QVERIFY(WaitsForEvents(program.processId()));
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished());
    }
};

QTEST_MAIN(ProgramArgumentsTest)
#include "test_program_arguments.moc"
