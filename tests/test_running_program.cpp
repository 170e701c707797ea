// One running program: a second start hands its path to the first, which
// opens it in its browser window; --new-instance keeps a program of its
// own; a socket left by a program that ended, or a program that does not
// answer, leaves the second start to run on its own.
#include "browser/form1.h"
#include "test_desktop.h"
#include "test_drives.h"
#include "windows/running_program.h"
#include "windows/toolkit/window_registry.h"
#include "windows/window_factories.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <unistd.h>

class RunningProgramTest : public QObject, public TestDrives {
    Q_OBJECT
private:
    QTemporaryDir runtime_;

    // The program as a second start: offscreen, in the test's runtime folder.
    // Its arguments go through the shell as bytes, so that a name that is
    // not UTF-8 reaches it as it is.
    void StartProgram(QProcess& program, const QList<QByteArray>& arguments, const QString& workingDirectory = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(name);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment.insert("HOME", runtime_.path());
        program.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            program.setWorkingDirectory(workingDirectory);
        QByteArray script = "exec \"$0\"";
        for (const QByteArray& argument : arguments) {
            script += " \"$(printf '";
            for (const char c : argument)
                script += "\\" + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
            script += "')\"";
        }
        program.start("/bin/sh", {"-c", QString::fromLatin1(script), KRZSWEEPER_BINARY});
        QVERIFY(program.waitForStarted());
    }
    QByteArray File(const QString& name) const { return QFile::encodeName(Path(name)); }
    static void Stop(QProcess& program)
    {
        program.kill();
        program.waitForFinished();
    }

private slots:
    void initTestCase()
    {
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        StartDrives();
        Write("ONE.KRZ", fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
        fixture::WriteFile(Root() + "/B\xC3\xA4R \xFF.KRZ", fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
    }
    void cleanupTestCase() { ::unlink((Root() + "/B\xC3\xA4R \xFF.KRZ").c_str()); } // a name the temporary folder cannot remove

    // The test is the running program; the real one is the second start.
    void secondStartOpensInTheRunningOne_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<bool>("relative"); // given relative to the second start's folder
        QTest::newRow("a file") << QByteArray("ONE.KRZ") << false;
        QTest::newRow("relative to where it starts") << QByteArray("ONE.KRZ") << true;
        QTest::newRow("a name that is not UTF-8") << QByteArray("B\xC3\xA4R \xFF.KRZ") << false;
    }
    void secondStartOpensInTheRunningOne()
    {
        QFETCH(QByteArray, argument);
        QFETCH(bool, relative);
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);
        QLocalServer::removeServer(RunningProgram::SocketPath());
        RunningProgram first(RunningProgram::SocketPath());
        QCOMPARE(first.HandOverOrListen({}), RunningProgram::Outcome::listening);
        std::vector<std::string> opened;
        first.Opened = [&](const StartRequest& request) {
            QVERIFY(!request.find);
            opened.push_back(request.path);
            static_cast<Form1*>(registry.BringBrowserToFront())->OpenPath(request.path);
        };
        registry.OpenBrowser()->close(); // a closed browser is made anew

        const QByteArray full = QFile::encodeName(Path({})) + "/" + argument;
        QProcess second;
        StartProgram(second, {relative ? argument : full}, relative ? Path({}) : QString());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(opened.size(), std::size_t(1));
        QCOMPARE(QByteArray::fromStdString(opened.front()), full);
        auto* browser = static_cast<Form1*>(registry.Browser());
        QVERIFY(browser && browser->isVisible());
        QCOMPARE(browser->Controls().Ocount->Caption(), QString("3 Objects"));
        QVERIFY(services_.messages.isEmpty());
        browser->close();
    }

    // A second start with --find asks the running program for its find
    // window, with its path when it has one.
    void secondStartAsksForTheFindWindow()
    {
        QLocalServer::removeServer(RunningProgram::SocketPath());
        RunningProgram first(RunningProgram::SocketPath());
        QCOMPARE(first.HandOverOrListen({}), RunningProgram::Outcome::listening);
        std::vector<StartRequest> opened;
        first.Opened = [&](const StartRequest& request) { opened.push_back(request); };
        for (const QList<QByteArray>& arguments : {QList<QByteArray>{"--find"}, QList<QByteArray>{"--find", File("ONE.KRZ")}}) {
            QProcess second;
            StartProgram(second, arguments);
            QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
            QCOMPARE(second.exitCode(), 0);
        }
        QTRY_COMPARE(opened.size(), std::size_t(2));
        QVERIFY(opened[0].find && opened[0].path.empty());
        QVERIFY(opened[1].find);
        QCOMPARE(QByteArray::fromStdString(opened[1].path), File("ONE.KRZ"));
    }

    // Both are the real program: the first keeps running, the second hands
    // over and ends; with --new-instance a third runs on its own.
    void twoPrograms()
    {
        QProcess first;
        StartProgram(first, {});
        const QString socket = RunningProgram::SocketPath();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) && WaitsForEvents(first.processId()), 30000);
        QProcess second;
        StartProgram(second, {File("ONE.KRZ")});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QProcess alone;
        StartProgram(alone, {"--new-instance", File("ONE.KRZ")});
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForEvents(alone.processId()), 30000);
        QCOMPARE(alone.state(), QProcess::Running);
        QCOMPARE(first.state(), QProcess::Running);
        Stop(alone);
        Stop(first);
    }

    // What is found at the socket: the file of a program that ended, or a
    // program that takes the request and never answers. Either way the
    // second start runs on its own.
    void nobodyAnswers_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("a socket left behind") << false;
        QTest::newRow("a program that does not answer") << true;
    }
    void nobodyAnswers()
    {
        QFETCH(bool, listening);
        const QString socket = RunningProgram::SocketPath();
        QLocalServer::removeServer(socket); // as the programs before left it
        QLocalServer silent;
        if (listening) {
            QVERIFY(silent.listen(socket));
        } else {
            QFile left(socket);
            QVERIFY(left.open(QIODevice::WriteOnly));
        }
        QProcess second;
        StartProgram(second, {File("ONE.KRZ")});
        QByteArray err;
        if (listening) // once the bound has passed
            QTRY_VERIFY_WITH_TIMEOUT((err += second.readAllStandardError()).contains("did not answer; this one starts on its own"),
                                     30000);
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForEvents(second.processId()), 30000);
        QCOMPARE(second.state(), QProcess::Running);
        if (!listening) { // it took the socket's place: a third start hands over to it
            QProcess third;
            StartProgram(third, {File("ONE.KRZ")});
            QVERIFY(third.waitForFinished(30000));
            QCOMPARE(third.exitCode(), 0);
        }
        Stop(second);
        silent.close();
        QFile::remove(socket);
    }

    // A request longer than any path is refused unread; the program goes on listening.
    void overlongRequest()
    {
        QLocalServer::removeServer(RunningProgram::SocketPath());
        RunningProgram first(RunningProgram::SocketPath());
        QCOMPARE(first.HandOverOrListen({}), RunningProgram::Outcome::listening);
        int opened = 0;
        first.Opened = [&](const StartRequest&) { ++opened; };
        QLocalSocket start;
        start.connectToServer(RunningProgram::SocketPath());
        QVERIFY(start.waitForConnected());
        start.write(QByteArray("\x7f\xff\xff\xff", 4));
        QTRY_COMPARE(start.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(opened, 0);
        QProcess second;
        StartProgram(second, {"/"});
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000); // this loop answers it
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(opened, 1);
    }
};

QTEST_MAIN(RunningProgramTest)
#include "test_running_program.moc"
