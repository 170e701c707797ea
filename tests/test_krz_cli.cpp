// `krz list` and the command line itself, run as processes on fixture files.
#include "krz_fixture.h"
#include "krz_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// These tests start the `krz` command as a separate process and check its exit status, stdout and
// stderr. initTestCase runs before the tests and writes three fixture files into one temporary
// directory: a good one, one that is not a K2000 file and a damaged one. The later tests share
// these and only read them, so a test that needs other content writes its own file. Qt Test calls
// each function ending in _data before its namesake, which then runs once for each row. Across the
// tests, status 0 is success, 1 a file or output failure and 2 wrong usage.
class KrzCliTest : public QObject {
    Q_OBJECT
private:
    // The directory and what is left in it go when this object is destroyed, so the shared
    // fixtures need no cleanup of their own.
    QTemporaryDir dir_;
    QString good_, notK2000_, damaged_;

private slots:
    void initTestCase()
    {
        good_ = dir_.filePath("GOOD.KRZ");
        notK2000_ = dir_.filePath("plain.krz");
        damaged_ = dir_.filePath("DAMAGED.KRZ");
        // The listings show id 0x9001 as Program 1 and 0x7130 as Effect 200. The byte E9 is é in
        // Latin-1 and is not valid UTF-8 before a "t", so the name shows whether object names are
        // converted for output.
        const std::vector<fixture::Object> objects = {{0x9001, 40, "Grand \xE9t\xE9"}, {0x7130, 5000, "Hall"}};
        fixture::WriteFile(good_.toStdString(), fixture::KrzBytes(fixture::Layout::single_block, objects, 2000));
        fixture::WriteFile(notK2000_.toStdString(), fixture::DamagedBytes(fixture::Damage::not_pram));
        fixture::WriteFile(damaged_.toStdString(), fixture::DamagedBytes(fixture::Damage::negative_size));
    }

    void listText()
    {
        const KrzRun run = RunKrz({"list", good_, notK2000_});
        // A file that is not a K2000 file is reported in the listing itself, on stdout, and does
        // not count as a failure.
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // Sizes are cut, not rounded, to one decimal of 1024 bytes: 7080 gives 6.9K, 5044 gives
        // 4.9K, and 2036, which is 1.988K, gives 1.9K where rounding would give 2.0K.
        QCOMPARE(QString::fromUtf8(run.out), good_ + "\n"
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
        const QString missing = dir_.filePath("missing.krz");
        const KrzRun run = RunKrz({"list", "--json", good_, notK2000_, missing, damaged_});
        // The missing file sets the status, yet the damaged file after it still gets its record.
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + missing + ": No such file or directory\n");
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), 5); // four records, each ending its line
        QCOMPARE(lines.last(), QByteArray());
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first["file"].toString(), good_);
        QCOMPARE(first["valid"].toBool(), true);
        // The default of true makes a record without this key fail, since a missing key would
        // otherwise read as the expected false.
        QCOMPARE(first["damaged"].toBool(true), false);
        QCOMPARE(first["farm_file"].toBool(), true);
        // The parts add up: the objects take 40 + 5000 + 4 = 5044 bytes, the samples 2000 + 36 =
        // 2036, and together they make 7080.
        QCOMPARE(first["size_of_file"].toInteger(), 7080);
        QCOMPARE(first["size_of_objects"].toInteger(), 5044);
        QCOMPARE(first["size_of_samples"].toInteger(), 2036);
        // The base64 form is left out when the path is valid UTF-8; listJsonPathNotUtf8 covers the
        // other case.
        QVERIFY(!first.contains("file_base64"));
        const QJsonArray objects = first["objects"].toArray();
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects[0].toObject()["name"].toString(), QString("Grand \u00e9t\u00e9"));
        QCOMPARE(objects[1].toObject()["number"].toInt(), 200);
        QCOMPARE(objects[1].toObject()["type"].toString(), QString("Effect"));
        QCOMPARE(objects[1].toObject()["length"].toInt(), 5000);
        const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(second["valid"].toBool(), false);
        QCOMPARE(second["damaged"].toBool(true), false);
        QCOMPARE(second["objects"].toArray().size(), 0);
        const QJsonObject error = QJsonDocument::fromJson(lines[2]).object();
        // Comparing the whole object also proves that an error record holds no keys besides these
        // two.
        QCOMPARE(error, QJsonObject({{"file", missing}, {"error", "No such file or directory"}}));
        const QJsonObject damaged = QJsonDocument::fromJson(lines[3]).object();
        QCOMPARE(damaged["damaged"].toBool(), true);
        const QJsonArray entries = damaged["objects"].toArray();
        QCOMPARE(entries.size(), 2); // the good first object, then the invalid-data entry
        QCOMPARE(entries[1].toObject(), QJsonObject({{"number", 0}, {"name", "(Invalid Stuff)"}, {"type", ""}, {"length", 0}}));
    }

    // A name that is not UTF-8 keeps its exact bytes beside the shown text.
    void listJsonPathNotUtf8()
    {
        // The path is built as bytes, because a QString could not carry these invalid ones through
        // to the process unchanged.
        const QByteArray bytes = QFile::encodeName(dir_.path()) + "/\xE9t\xE9\xFF.KRZ";
        fixture::WriteFile(bytes.toStdString(), fixture::KrzBytes(fixture::Layout::single_block, {{0x9001, 40, "p"}}));
        // The file is removed by its bytes straight after the run and before the checks, since a
        // failing QCOMPARE returns from the function at once.
        const KrzRun run = RunKrzBytes({"list", "--json", bytes});
        ::unlink(bytes.constData());
        QCOMPARE(run.status, 0);
        const QJsonObject record = QJsonDocument::fromJson(run.out).object();
        // Each invalid byte becomes one U+FFFD, so E9 t E9 FF shows as three replacement
        // characters around the "t". Different names can look alike this way, which is why the
        // bytes are compared as well.
        QCOMPARE(record["file"].toString(), dir_.path() + "/\uFFFDt\uFFFD\uFFFD.KRZ");
        QCOMPARE(QByteArray::fromBase64(record["file_base64"].toString().toLatin1()), bytes);
    }

    // A name that holds line ends lists as one line, its control bytes as
    // "?", and an object name's line ends too; the message of a file that
    // cannot be read names it the same way.
    void controlBytesInNames()
    {
        const QString folder = dir_.filePath("c\r\n\tFORGED");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/x\nY.KRZ";
        fixture::WriteFile(file.toStdString(),
                           fixture::KrzBytes(fixture::Layout::single_block, {{0x9001, 40, "A\rB\nC\x07"}}));
        const QString missing = folder + "/gone\r.KRZ";
        const KrzRun run = RunKrz({"list", file, missing});
        // Carriage return, line feed and tab each turn into one "?", so three control bytes give
        // three marks.
        const QString shownFolder = dir_.filePath("c???FORGED");
        QCOMPARE(run.status, 1);
        // Sizes below 1024 are given in bytes: 40 + 4 = 44 for the object, 36 for the samples, 80
        // in all. The word "Objects" stays plural for one.
        QCOMPARE(QString::fromUtf8(run.out), shownFolder + "/x?Y.KRZ\n"
                                                           "File size: 80 bytes\n"
                                                           "Objects: 44 bytes\n"
                                                           "Samples: 36 bytes\n"
                                                           "1 Objects\n"
                                                           "1\tA?B?C?\tProgram\t40\n");
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + shownFolder + "/gone?.KRZ: No such file or directory\n");
        const KrzRun json = RunKrz({"list", "--json", file});
        // JSON escapes control characters, so the record gives back the real name without any "?".
        QCOMPARE(QJsonDocument::fromJson(json.out).object()["file"].toString(), file);
        QVERIFY(QDir(folder).removeRecursively());
    }

    void unreadableFileStillListsTheOthers()
    {
        const QString missing = dir_.filePath("missing.krz");
        // The missing file comes first, so the good one is listed only if the run goes on after an
        // error.
        const KrzRun run = RunKrz({"list", missing, good_});
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + missing + ": No such file or directory\n");
        QVERIFY(run.out.startsWith(QFile::encodeName(good_) + "\n"));
    }

    // Every failure to write the listing is said and gives status 1.
    void listingThatCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("stdoutPath");
        // The column is of type long, so its values need the L suffix: Qt Test checks that each
        // value has its column's exact type.
        QTest::addColumn<long>("fileSizeLimit");
        QTest::addColumn<QString>("reason");
        const QStringList text{"list", "@GOOD.KRZ", "@GOOD.KRZ"};
        const QStringList json{"list", "--json", "@GOOD.KRZ", "@GOOD.KRZ"};
        QTest::newRow("text to /dev/full") << text << "/dev/full" << -1L << "No space left on device";
        QTest::newRow("json to /dev/full") << json << "/dev/full" << -1L << "No space left on device";
        // The limit of 100 bytes is less than one JSON record of this file takes, so the write
        // fails partway.
        QTest::newRow("json to a full disk") << json << "@out.txt" << 100L << "File too large";
        QTest::newRow("text to closed stdout") << text << "" << -1L << "Bad file descriptor";
        QTest::newRow("sweep to /dev/full") << QStringList{"sweep", "@"} << "/dev/full" << -1L
                                            << "No space left on device";
    }
    void listingThatCannotBeWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stdoutPath);
        QFETCH(long, fileSizeLimit);
        QFETCH(QString, reason);
        // In the rows "@" stands for the fixture directory, so "@GOOD.KRZ" becomes the path of
        // good_ and a lone "@" the directory itself.
        arguments.replaceInStrings("@", dir_.path() + "/");
        KrzSetting setting;
        // replace changes stdoutPath in place, so the tests of it below see the full path.
        setting.stdoutPath = stdoutPath.replace("@", dir_.path() + "/");
        setting.closeStdout = stdoutPath.isEmpty();
        setting.fileSizeLimit = fileSizeLimit;
        // An output file inside the fixture directory is created empty first; device paths are
        // left as they are.
        if (!stdoutPath.isEmpty() && !stdoutPath.startsWith("/dev/"))
            QFile(stdoutPath).open(QIODevice::WriteOnly);
        const KrzRun run = RunKrz(arguments, setting);
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), "krz: cannot write the listing: " + reason + "\n");
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("no file") << QStringList{"list"} << 2;
        QTest::newRow("unknown option") << QStringList{"list", "--bogus", "x"} << 2;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
        QTest::newRow("sweep with two directories") << QStringList{"sweep", "a", "b"} << 2;
        QTest::newRow("progress both ways") << QStringList{"sweep", "--progress", "--no-progress"} << 2;
        QTest::newRow("json without summary") << QStringList{"sweep", "--json", "--no-summary"} << 2;
        // Zero lies just below the range of 1 to 256 that the help text states.
        QTest::newRow("no jobs") << QStringList{"sweep", "--jobs", "0"} << 2;
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("version") << QStringList{"--version"} << 0;
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        // Some sweep rows give options but no directory, so the process is started in the fixture
        // directory.
        const KrzRun run = RunKrz(arguments, InDirectory(dir_.path()));
        QCOMPARE(run.status, status);
        QVERIFY(!(run.out + run.err).isEmpty());
        // With the check above, this also requires a usage error to say something on stderr.
        QCOMPARE(run.out.isEmpty(), status != 0); // usage errors go to stderr
    }

    // Each option's value has a plain name and its range is said in words,
    // not in the parser's type notation.
    void helpNamesValuesPlainly()
    {
        const KrzRun sweep = RunKrz({"sweep", "--help"});
        QCOMPARE(sweep.status, 0);
        const QString text = QString::fromUtf8(sweep.out);
        // The space after each name matters: it shows that the name ends there, with no type
        // notation attached.
        for (const char* shown : {"-j,--jobs N ", "from 1 to 256", "-o,--output FILE ", "\n  DIR "})
            QVERIFY2(text.contains(shown), shown);
        const KrzRun list = RunKrz({"list", "--help"});
        QVERIFY(QString::fromUtf8(list.out).contains("\n  FILE ... REQUIRED "));
        for (const QString& help : {text, QString::fromUtf8(list.out)})
            for (const char* notation : {"UINT", "TEXT", "[1 - 256]"})
                QVERIFY2(!help.contains(notation), notation);
    }

    void noArgumentsGivesTwoLines()
    {
        const KrzRun run = RunKrz({});
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        // Two line ends mean a short hint, not the whole help text.
        QCOMPARE(run.err.count('\n'), 2);
        QVERIFY(run.err.contains("see `krz --help`"));
    }
};

// The guiless main needs no display. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(KrzCliTest)
#include "test_krz_cli.moc"
