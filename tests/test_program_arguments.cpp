// krzsweeper's command line: --help and --version answer without a window
// and without a display; wrong arguments end the program with status 1.
#include <QProcess>
#include <QtTest>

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
};

QTEST_MAIN(ProgramArgumentsTest)
#include "test_program_arguments.moc"
