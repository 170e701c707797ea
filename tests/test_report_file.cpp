// The report file when its disk fills up part way through a line: whatever
// byte the write stops at, the file ends with its last whole line and says
// how many lines it holds.
#include "sweeper/report_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

class ReportFileTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

private slots:
    // Lines "line 0" to "line 9", 8 bytes each with CR LF: the disk holds
    // `room` bytes (set as the file size limit, whose failed write is EFBIG).
    void cutAtAWholeLine_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("lines");
        QTest::newRow("nothing") << 0 << 0;
        QTest::newRow("inside the first line") << 3 << 0;
        QTest::newRow("between CR and LF") << 23 << 2;
        QTest::newRow("after LF") << 24 << 3;
        QTest::newRow("one byte into a line") << 25 << 3;
        QTest::newRow("between the last CR and LF") << 79 << 9;
    }
    void cutAtAWholeLine()
    {
        QFETCH(int, room);
        QFETCH(int, lines);
        const QString path = dir_.filePath(QString("REPORT%1.TXT").arg(room));
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto previous = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{static_cast<rlim_t>(room), before.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        std::size_t held = 1000;
        try {
            ReportFile file(path.toStdString());
            for (int i = 0; i < 10; ++i)
                file.WriteLine("line " + std::to_string(i));
            file.Close();
        } catch (const IncompleteFile& e) {
            held = e.Lines();
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, previous);
        QCOMPARE(held, static_cast<std::size_t>(lines));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QByteArray expected;
        for (int i = 0; i < lines; ++i)
            expected += "line " + QByteArray::number(i) + "\r\n";
        QCOMPARE(written.readAll(), expected);
    }
};

QTEST_GUILESS_MAIN(ReportFileTest)
#include "test_report_file.moc"
