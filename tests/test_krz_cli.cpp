// `krz list` run as a process on fixture files.
#include "krz_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run Krz(const QStringList& arguments)
{
    QProcess process;
    process.start(KRZ_BINARY, arguments);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class KrzCliTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString good_, notK2000_;

private slots:
    void initTestCase()
    {
        good_ = dir_.filePath("GOOD.KRZ");
        notK2000_ = dir_.filePath("plain.krz");
        const std::vector<fixture::Object> objects = {{0x9001, 40, "Grand \xE9t\xE9"}, {0x7130, 5000, "Hall"}};
        fixture::WriteFile(good_.toStdString(), fixture::KrzBytes(fixture::Layout::single_block, objects, 2000));
        fixture::WriteFile(notK2000_.toStdString(), fixture::DamagedBytes(fixture::Damage::not_pram));
    }

    void listText()
    {
        const Run run = Krz({"list", good_, notK2000_});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, good_ + "\n"
                              "File size: 6.9K\n"
                              "Objects: 4.9K\n"
                              "Samples: 1.9K\n"
                              "2 Objects\n"
                              "1\tGrand \u00e9t\u00e9\tProgram\t40\n"
                              "200\tHall\tEffect\t5000\n"
                              "\n" +
                              notK2000_ + " is not a K2000 File!\n");
    }

    void listJson()
    {
        const Run run = Krz({"list", "--json", good_, notK2000_});
        QCOMPARE(run.status, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
        QCOMPARE(first["file"].toString(), good_);
        QCOMPARE(first["valid"].toBool(), true);
        QCOMPARE(first["farm_file"].toBool(), true);
        QCOMPARE(first["size_of_file"].toInteger(), 7080);
        QCOMPARE(first["size_of_objects"].toInteger(), 5044);
        QCOMPARE(first["size_of_samples"].toInteger(), 2036);
        const QJsonArray objects = first["objects"].toArray();
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects[0].toObject()["name"].toString(), QString("Grand \u00e9t\u00e9"));
        QCOMPARE(objects[1].toObject()["number"].toInt(), 200);
        QCOMPARE(objects[1].toObject()["type"].toString(), QString("Effect"));
        QCOMPARE(objects[1].toObject()["length"].toInt(), 5000);
        const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
        QCOMPARE(second["valid"].toBool(), false);
        QCOMPARE(second["objects"].toArray().size(), 0);
    }

    void unreadableFileStillListsTheOthers()
    {
        const QString missing = dir_.filePath("missing.krz");
        const Run run = Krz({"list", missing, good_});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, "krz: " + missing + ": No such file or directory\n");
        QVERIFY(run.out.startsWith(good_ + "\n"));
    }

    void sweepThatCannotReadStops()
    {
        const QString missing = dir_.filePath("no such dir");
        Run run = Krz({"sweep", missing});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, "krz: " + missing + ": No such file or directory\n");
        QCOMPARE(run.out, QString());

        run = Krz({"sweep", "--no-summary", "--no-objects", dir_.path()});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, dir_.path() + "\r\n\tGOOD.KRZ\r\n\tplain.krz\r\n");
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("no file") << QStringList{"list"} << 2;
        QTest::newRow("unknown option") << QStringList{"list", "--bogus", "x"} << 2;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
        QTest::newRow("sweep without a directory") << QStringList{"sweep"} << 2;
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("version") << QStringList{"--version"} << 0;
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        const Run run = Krz(arguments);
        QCOMPARE(run.status, status);
        QVERIFY(!(run.out + run.err).isEmpty());
    }
};

QTEST_GUILESS_MAIN(KrzCliTest)
#include "test_krz_cli.moc"
