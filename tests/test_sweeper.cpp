// The sweep window end to end on temporary drives: the listing, the list
// limit, the report file, saving and stopping. Faults of disks, outputs and
// windows closed mid-sweep are in test_sweep_faults.cpp.
#include "browser/form1.h"
#include "cli/sweep_command.h"
#include "krz_fixture.h"
#include "remove_tree.h"
#include "sweep_test_support.h"
#include "sweeper/sweeper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

using fixture::Layout;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray AsFile(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}


} // namespace

class SweeperTest : public SweepTestBase {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> elsewhere_;

    // "Crawl To Disk" into a report off the drive, and `krz sweep` of the
    // drive: the report and what krz printed.
    void SweepBothWays(QByteArray& report, QByteArray& printed)
    {
        const QString path = elsewhere_->filePath("REPORT.TXT");
        services_.answers = {path.toStdString()};
        sweeper_->ToDiskClick();
        QCOMPARE(services_.messages, QStringList());
        QProcess krz;
        krz.start(KRZ_BINARY, {"sweep", drive_->path()});
        QVERIFY(krz.waitForFinished(30000));
        printed = krz.readAllStandardOutput();
        report = ReadAll(path);
    }

    void SetBoxes(int summary, int objects)
    {
        sweeper_->Controls().ObjectSummary->SetValue(summary);
        sweeper_->Controls().ObjectList->SetValue(objects);
    }

private slots:
    void init()
    {
        StartSweeper();
        elsewhere_ = std::make_unique<QTemporaryDir>();
    }
    void cleanup() { sweeper_.reset(); }

    void listing()
    {
        Write("ROOT.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Grand"}, {0x6410, 40, ""}}, 964));
        Write("a/notes.txt", {});
        Write("a/b/PLAIN.krz", fixture::DamagedBytes(fixture::Damage::not_pram));
        Write("a/b/Z.KRZ", fixture::KrzBytes(Layout::block_per_object, {{0x674C, 40, "Just"}}));
        Write("c/EMPTY.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        QDir().mkpath(Path("empty"));
        // A link back to the root and one to a directory of another tree: neither is followed.
        QVERIFY(QFile::link(drive_->path(), Path("a/loop")));
        QVERIFY(QFile::link(elsewhere_->path(), Path("outside")));
        fixture::WriteFile(elsewhere_->filePath("FAR.KRZ").toStdString(), fixture::KrzBytes(Layout::block_per_object, {}));

        sweeper_->EnumClick();
        const QString root = drive_->path();
        const QStringList expected = {
            root,
            "\tROOT.KRZ",
            "\t    2 Objects, File size: 1K, Samples: 1000 bytes, Objects: 84 bytes",
            "\t    1\tProgram    Grand",
            "\t    16\tMaster Tab ",
            "",
            root + "/a/b",
            "\tPLAIN.krz",
            "\t    Not a K2000 File!",
            "",
            "\tZ.KRZ",
            "\t    1 Objects, File size: 80 bytes, Samples: 36 bytes, Objects: 44 bytes",
            "\t    100\tIntonation Just",
            "",
            root + "/c",
            "\tEMPTY.KRZ",
            "\t    0 Objects, File size: 36 bytes, Samples: 36 bytes, Objects: 0 bytes",
            "",
            "Files: 3\tSamples: 1K\tObjects: 3",
        };
        QCOMPARE(Lines(*sweeper_), expected);
        QVERIFY(services_.messages.isEmpty());
        QVERIFY(sweeper_->Controls().Save->isEnabled());

        // krz sweep prints the same lines.
        QProcess krz;
        krz.start(KRZ_BINARY, {"sweep", root});
        QVERIFY(krz.waitForFinished(30000));
        QCOMPARE(krz.exitCode(), 0);
        QCOMPARE(krz.readAllStandardOutput(), AsFile(expected));

        // Only the summaries; then neither box: no file is loaded and no totals line follows.
        SetBoxes(1, 0);
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_).size(), expected.size() - 3);
        SetBoxes(0, 0);
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_), QStringList({root, "\tROOT.KRZ", root + "/a/b", "\tPLAIN.krz", "\tZ.KRZ", root + "/c",
                                                "\tEMPTY.KRZ"}));
    }

    // Names that hold line ends cannot forge lines: in the list, the report
    // and krz sweep alike, control bytes of file, directory and object names
    // show as "?"; JSON records keep every byte.
    void controlBytesInNames()
    {
        Write("c\r\n\tFORGED/x\nY.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "A\rB\nC\tD\x7F"}}));
        sweeper_->EnumClick();
        const QString root = drive_->path();
        const QStringList expected = {
            root + "/c???FORGED",
            "\tx?Y.KRZ",
            "\t    1 Objects, File size: 80 bytes, Samples: 36 bytes, Objects: 44 bytes",
            "\t    1\tProgram    A?B?C?D?",
            "",
            "Files: 1\tSamples: 36 bytes\tObjects: 1",
        };
        QCOMPARE(Lines(*sweeper_), expected);
        QByteArray report, printed;
        SweepBothWays(report, printed);
        QCOMPARE(report, AsFile(expected));
        QCOMPARE(printed, AsFile(expected));
        QProcess krz;
        krz.start(KRZ_BINARY, {"sweep", "--json", root});
        QVERIFY(krz.waitForFinished(30000));
        const QByteArray json = krz.readAllStandardOutput();
        QVERIFY2(json.contains(R"("file":")" + root.toUtf8() + R"(/c\r\n\tFORGED/x\nY.KRZ")"), json.constData());
        QVERIFY2(json.contains(R"("name":"A\rB\nC\tD\u007f")"), json.constData());
    }

    void linesKnowTheirFiles()
    {
        Write("ROOT.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Grand"}, {0x6410, 40, ""}}));
        Write("a/PLAIN.krz", fixture::DamagedBytes(fixture::Damage::not_pram));
        Write("a/Z.KRZ", fixture::KrzBytes(Layout::block_per_object, {{0x674C, 40, "Just"}}));
        sweeper_->Controls().KRZList->AddItem("old line");
        sweeper_->EnumClick();
        // Per line: the file it leads to ("" for none), and the object whose row
        // it selects there (":2"): its file, summary and blank lines select none.
        const QStringList expected = {"",     "ROOT.KRZ", "ROOT.KRZ", "ROOT.KRZ:1", "ROOT.KRZ:2", "",      "",
                                      "a/PLAIN.krz", "",   "",         "a/Z.KRZ",  "a/Z.KRZ",  "a/Z.KRZ:1", "", ""};
        QCOMPARE(Lines(*sweeper_).size(), expected.size());
        // A double click or Enter on each line: only those that lead to a file show one.
        QStringList shown, wanted;
        sweeper_->ShowFile = [&shown](const std::string& path, int object) {
            shown << QString::fromStdString(path) + (object ? ":" + QString::number(object) : QString());
        };
        for (int i = -1; i <= expected.size(); ++i) {
            const QString want = expected.value(i).isEmpty() ? QString() : Path(expected[i]);
            QVERIFY2(QString::fromStdString(sweeper_->LineFile(i)) == want.section(':', 0, 0), qPrintable(Lines(*sweeper_).value(i)));
            sweeper_->KRZListActivate(i);
            if (!want.isEmpty())
                wanted << want;
        }
        QCOMPARE(shown, wanted);

        // Only the object lines: the first line after the file's is its first object's.
        SetBoxes(0, 1);
        sweeper_->EnumClick();
        const int zLine = static_cast<int>(Lines(*sweeper_).indexOf("\tZ.KRZ"));
        shown.clear();
        sweeper_->KRZListActivate(zLine + 1);
        QCOMPARE(shown, QStringList{Path("a/Z.KRZ") + ":1"});
    }

    void noFilesGivesOnlyTheTotals()
    {
        QDir().mkpath(Path("x/y"));
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_), QStringList({"Files: 0\tSamples: 0 bytes\tObjects: 0"}));
        sweeper_->EnumClick(); // a second sweep starts from an empty list and fresh totals
        QCOMPARE(Lines(*sweeper_), QStringList({"Files: 0\tSamples: 0 bytes\tObjects: 0"}));
    }

    void busyStateWhileSweeping()
    {
        Write("A.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        bool checked = false;
        DuringSweep([&] {
            const SweeperControls& c = sweeper_->Controls();
            QVERIFY(c.StopIt->isVisible());
            QVERIFY(c.HoldOn->isVisible());
            QVERIFY(!c.Drive->isEnabled() && !c.Enum->isEnabled() && !c.Save->isEnabled() && !c.ToDisk->isEnabled());
            QCOMPARE(c.Enum->cursor().shape(), Qt::WaitCursor);
            // A disabled control shows its window's pointer: the window's is the hourglass.
            QCOMPARE(sweeper_->cursor().shape(), Qt::WaitCursor);
            checked = true;
        });
        sweeper_->EnumClick();
        QVERIFY(checked);
        const SweeperControls& c = sweeper_->Controls();
        QVERIFY(!c.StopIt->isVisible() && !c.HoldOn->isVisible());
        QVERIFY(c.Drive->isEnabled() && c.Enum->isEnabled() && c.Save->isEnabled() && c.ToDisk->isEnabled());
        QCOMPARE(c.Enum->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(sweeper_->cursor().shape(), Qt::ArrowCursor);
    }

    void stopEndsTheWalkWithTotals()
    {
        for (const char* file : {"1.KRZ", "2.KRZ", "3.KRZ", "a/4.KRZ", "b/5.KRZ"})
            Write(file, fixture::KrzBytes(Layout::block_per_object, {}));
        DuringSweep([this] { sweeper_->Controls().StopIt->click(); }); // right after the first file
        sweeper_->EnumClick();
        // The other files of the directory get their file lines; no further directory is entered.
        QCOMPARE(Lines(*sweeper_), QStringList({drive_->path(), "\t1.KRZ", "\t    0 Objects, File size: 36 bytes, Samples: 36 bytes, Objects: 0 bytes",
                                                "", "\t2.KRZ", "\t3.KRZ", "Files: 1\tSamples: 36 bytes\tObjects: 0"}));
    }

    void listLimit()
    {
        // One file with more object lines than the list holds.
        std::vector<fixture::Object> many(33000, fixture::Object{0x9001, 24, "o"});
        Write("BIG.KRZ", fixture::KrzBytes(Layout::single_block, many));
        sweeper_->EnumClick();
        QStringList lines = Lines(*sweeper_);
        QCOMPARE(lines.size(), 32702);
        QCOMPARE(lines[32699], QString("\t    1\tProgram    o"));
        QCOMPARE(lines[32700], QString("Too many items for this listbox! (Max: 32700)"));
        QCOMPARE(lines[32701], QString("Use [Crawl to Disk]"));

        // With a report file the sweep goes on and the file gets every line.
        const QString report = Path("REPORT.TXT");
        services_.answers = {report.toStdString()};
        sweeper_->ToDiskClick();
        lines = Lines(*sweeper_);
        QCOMPARE(lines.size(), 32701);
        QCOMPARE(lines.last(), QString("Too many items for this listbox! (Max: 32700)"));
        const QByteArray written = ReadAll(report);
        QCOMPARE(written.count("\r\n"), 1 + 1 + 1 + 33000 + 1 + 1);
        QVERIFY(written.endsWith("\r\n\r\nFiles: 1\tSamples: 36 bytes\tObjects: 33000\r\n"));
        QVERIFY(!written.contains("Too many"));
    }

    void reportFileAndSave()
    {
        Write("A.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "\xE9t\xE9"}}));
        const QString report = Path("out/KRZLIST.TXT");
        QDir().mkpath(Path("out"));
        const QString saved = Path("out/saved.txt");
        services_.answers = {report.toStdString(), saved.toStdString()};
        sweeper_->ToDiskClick();
        QCOMPARE(services_.offered.front(), std::string("KRZLIST.TXT"));
        QCOMPARE(sweeper_->Dialog().Flags, 250);
        QCOMPARE(ReadAll(report), AsFile(Lines(*sweeper_)));
        QVERIFY(ReadAll(report).contains("\t    1\tProgram    \xC3\xA9t\xC3\xA9\r\n"));

        sweeper_->SaveClick();
        QCOMPARE(services_.offered.back(), report.toStdString()); // the name chosen last
        QCOMPARE(ReadAll(saved), ReadAll(report));
        QVERIFY(services_.messages.isEmpty());
        const SweeperControls& c = sweeper_->Controls();
        QVERIFY(c.Drive->isEnabled() && c.Enum->isEnabled() && c.Save->isEnabled());
    }

    void reportHoldsWhatTheListShows()
    {
        for (const char* name : {"1.KRZ", "2.KRZ", "a/3.KRZ"})
            Write(name, fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "p"}}));
        const QString report = Path("REPORT.TXT");
        services_.answers = {report.toStdString()};
        QStringList checked;
        for (int yield = 1; yield <= 3; ++yield) // after 1.KRZ, after 2.KRZ, before a
            AtYield(yield, [&] {
                QCOMPARE(ReadAll(report), AsFile(Lines(*sweeper_)));
                checked << Lines(*sweeper_).last();
            });
        sweeper_->ToDiskClick();
        QCOMPARE(checked, QStringList({"", "", ""}));
        QCOMPARE(ReadAll(report), AsFile(Lines(*sweeper_)));
    }

    void filesLoadedAhead()
    {
        // At the usual pace the next files are loaded on other threads; the
        // listing is still the one krz sweep prints.
        sweeper_->YieldInterval = Sweeper::kYieldInterval;
        for (int d = 0; d < 3; ++d)
            for (int f = 0; f < 100; ++f) {
                std::vector<fixture::Object> objects(static_cast<std::size_t>(f % 4), {0x9001, 40, "o"});
                objects.push_back({0x9401, static_cast<std::int16_t>(24 + f), QString("f%1").arg(f).toStdString()});
                Write(QString("d%1/F%2.KRZ").arg(d).arg(f, 3, 10, QChar('0')),
                      f == 50 ? fixture::DamagedBytes(fixture::Damage::not_pram)
                              : fixture::KrzBytes(Layout::block_per_object, objects, static_cast<std::size_t>(f)));
            }
        QByteArray report, expected;
        SweepBothWays(report, expected);
        QCOMPARE(report, expected);
    }

    // The window writes sizes with the locale's decimal separator, krz with a
    // point, as the README and krz(1) say; CTest runs this under a comma
    // locale too.
    void sizesTakeTheLocalesSeparator()
    {
        Write("PIANO.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Grand"}}, 3900));
        QByteArray report, printed;
        SweepBothWays(report, printed);
        const QByteArray separator = QLocale::system().decimalPoint().toUtf8();
        if (qgetenv("LC_ALL").startsWith("de_DE"))
            QCOMPARE(separator, QByteArray(","));
        QVERIFY2(printed.contains("File size: 3.8K"), printed.constData());
        QCOMPARE(report, QByteArray(printed).replace("3.8K", "3" + separator + "8K"));
    }

    // A tree far deeper than a path may be long (4,096 bytes) and than the
    // directories the sweep keeps open: every level is listed, and the
    // levels closed on the way down are opened again on the way up for
    // their second subdirectories. The report is the one krz sweep prints.
    void deepTree()
    {
        constexpr int kDepth = 600; // 6,600 bytes of path below the drive
        const fixture::Bytes bytes = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Deep"}});
        auto writeFile = [&bytes](int dir, const char* name) {
            const int file = ::openat(dir, name, O_WRONLY | O_CREAT, 0644);
            QVERIFY(file >= 0);
            QVERIFY(::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
            ::close(file);
        };
        int dir = ::open(QFile::encodeName(drive_->path()).constData(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kDepth; ++i) {
            QVERIFY(::mkdirat(dir, "d123456789", 0755) == 0);
            if (i % 150 == 10) {
                QVERIFY(::mkdirat(dir, "e123456789", 0755) == 0);
                const int side = ::openat(dir, "e123456789", O_RDONLY | O_DIRECTORY);
                writeFile(side, "SIDE.KRZ");
                ::close(side);
            }
            const int below = ::openat(dir, "d123456789", O_RDONLY | O_DIRECTORY);
            ::close(dir);
            dir = below;
            if (i % 100 == 99)
                writeFile(dir, "DEEP.KRZ");
        }
        ::close(dir);
        QByteArray report, expected;
        SweepBothWays(report, expected);
        RemoveTree(drive_->path() + "/d123456789");
        QCOMPARE(expected.count("\tDEEP.KRZ\r\n"), kDepth / 100);
        QCOMPARE(expected.count("\tSIDE.KRZ\r\n"), 4);
        QVERIFY(report == expected); // QCOMPARE would print both whole
    }

    // Changes made at a point of the sweep (the test's pause, before the
    // sweep reads anything that lies after that point) are seen as a walk on
    // one thread would see them: the report is the listing of the tree as it
    // is after the changes, and `krz sweep --stop-at-error` with the same
    // pause prints the same bytes.
    // Files of every size are listed, loaded ahead together: one whose
    // object area is said to be larger than the file (its samples negative),
    // names with a line feed or \x01, a file that is no K2000 file; the
    // report is what krz sweep prints.
    void filesOfEveryTallyAreListed()
    {
        sweeper_->YieldInterval = Sweeper::kYieldInterval;
        Write("A.KRZ", {'P', 'R', 'A', 'M', 0, 0});
        Write("B.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}}));
        Write(QString::fromUtf8("c\nd\x01.KRZ"), fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "\x01Piano"}}));
        Write("D.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
        QByteArray report, expected;
        SweepBothWays(report, expected);
        QVERIFY(expected.contains("\tA.KRZ\r\n"));
        QVERIFY(expected.contains("Files: 3"));
        QCOMPARE(report, expected);
    }

    // The check boxes are read for every file: changed during a sweep, the
    // files before the change are listed as the boxes were, the rest as they
    // are now, also when no details were asked for at the start (the files
    // are then loaded as they are reported) and on several threads.
    void boxesChangedDuringTheSweep_data()
    {
        QTest::addColumn<int>("summaryBefore");
        QTest::addColumn<int>("objectsBefore");
        QTest::addColumn<int>("summaryAfter");
        QTest::addColumn<int>("objectsAfter");
        QTest::newRow("objects dropped") << 1 << 1 << 1 << 0;
        QTest::newRow("summary added") << 0 << 1 << 1 << 1;
        QTest::newRow("details asked for") << 0 << 0 << 0 << 1;
        QTest::newRow("details given up") << 1 << 1 << 0 << 0;
    }
    void boxesChangedDuringTheSweep()
    {
        QFETCH(int, summaryBefore);
        QFETCH(int, objectsBefore);
        QFETCH(int, summaryAfter);
        QFETCH(int, objectsAfter);
        for (int d = 0; d < 8; ++d)
            Write(QString("t/d%1/F.KRZ").arg(d), fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}, {0x9401, 24, "Map"}}));
        SetBoxes(summaryBefore, objectsBefore);
        sweeper_->Jobs = 4;
        sweeper_->PauseAt = Path("t/d4").toStdString();
        sweeper_->Pause = [&] { SetBoxes(summaryAfter, objectsAfter); };
        sweeper_->EnumClick();
        QCOMPARE(services_.messages, QStringList());
        const QStringList lines = Lines(*sweeper_);
        for (int d = 0; d < 8; ++d) {
            const int at = static_cast<int>(lines.indexOf(Path(QString("t/d%1").arg(d))));
            QVERIFY(at >= 0 && lines.value(at + 1) == "\tF.KRZ");
            const bool after = d >= 4;
            const int summary = after ? summaryAfter : summaryBefore;
            const int objects = after ? objectsAfter : objectsBefore;
            QStringList expected;
            if (summary)
                expected << "\t    2 Objects, File size:";
            if (objects)
                expected << "\t    1\tProgram" << "\t    1\tKeymap";
            if (summary || objects)
                expected << "";
            QStringList got;
            for (int k = at + 2; k < lines.size() && !lines[k].startsWith(Path("t"))  && !lines[k].startsWith("Files:"); ++k)
                got << lines[k].left(expected.value(got.size()).size());
            QCOMPARE(got, expected);
        }
        // The totals count the files listed in detail, when details are asked for at the end.
        const int detailed = (summaryBefore || objectsBefore ? 4 : 0) + (summaryAfter || objectsAfter ? 4 : 0);
        QCOMPARE(lines.last().startsWith(QString("Files: %1\t").arg(detailed)), bool(summaryAfter || objectsAfter));
    }

    void changesAtAPointOfTheSweep_data()
    {
        QTest::addColumn<bool>("hourOld"); // a library's age, or a tree made just now
        QTest::newRow("made an hour ago") << true;
        QTest::newRow("made just now") << false;
    }
    void changesAtAPointOfTheSweep()
    {
        QFETCH(bool, hourOld);
        sweeper_->YieldInterval = Sweeper::kYieldInterval;
        const auto makeTree = [&] {
            RemoveTree(drive_->path() + "/tree");
            for (int d = 0; d < 20; ++d)
                for (int f = 0; f < 3; ++f)
                    Write(QString("tree/d%1/F%2.KRZ").arg(d, 2, 10, QChar('0')).arg(f),
                          fixture::KrzBytes(Layout::single_block, {{0x9001, static_cast<std::int16_t>(40 + f), "Old"}}));
            Write("tree/d05/e/G.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Old"}}));
            if (!hourOld)
                return;
            timespec hourAgo[2];
            ::clock_gettime(CLOCK_REALTIME, &hourAgo[0]);
            hourAgo[0].tv_sec -= 3600;
            hourAgo[1] = hourAgo[0];
            QDirIterator dirs(Path("tree"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (dirs.hasNext())
                QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(dirs.next()).constData(), hourAgo, 0) == 0);
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(Path("tree")).constData(), hourAgo, 0) == 0);
        };
        const auto change = [this] {
            Write("tree/d15/NEW.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 48, "New"}}));
            Write("tree/d12/F1.KRZ", fixture::KrzBytes(Layout::block_per_object, {{0x9401, 64, "Rewritten"}, {0x9801, 32, "Too"}}));
            QVERIFY(QFile::remove(Path("tree/d17/F0.KRZ")));
            QVERIFY(QDir(Path("tree/d18")).removeRecursively());
            Write("tree/d05/f/H.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Later"}})); // a sibling made later
            Write("tree/d02/I.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Behind"}})); // swept already
        };
        const std::string pauseAt = Path("tree/d05/e").toStdString();
        makeTree();
        sweeper_->PauseAt = pauseAt;
        sweeper_->Pause = change;
        QByteArray report, unused;
        const QString reportPath = elsewhere_->filePath("REPORT.TXT");
        services_.answers = {reportPath.toStdString()};
        sweeper_->ToDiskClick();
        QCOMPARE(services_.messages, QStringList());
        report = ReadAll(reportPath);

        makeTree();
        SweepOptions options;
        options.stopAtError = true;
        options.jobs = 4;
        options.output = elsewhere_->filePath("KRZ.TXT").toStdString();
        options.pauseAt = pauseAt;
        options.pause = change;
        std::ostringstream err;
        QCOMPARE(RunSweep(drive_->path().toStdString(), options, err), 0);
        QCOMPARE(QString::fromStdString(err.str()), QString());
        const QByteArray printed = ReadAll(elsewhere_->filePath("KRZ.TXT"));
        QVERIFY(printed.contains("NEW.KRZ") && printed.contains("Rewritten") && printed.contains("H.KRZ"));
        QVERIFY(!printed.contains("/d18") && !printed.contains("I.KRZ"));
        QCOMPARE(report, printed);
    }

    // A directory renamed away after its parent was read, and another made
    // at its path before the sweep comes to it: the sweep lists the new one
    // (a long path, which the sweep reaches below the parent it holds open).
    void directoryReplacedBeforeItsTurn()
    {
        const fixture::Bytes good = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "p"}});
        Write("A.KRZ", good);
        const QString deep = QString("x").repeated(120) + "/" + QString("y").repeated(120);
        Write(deep + "/E.KRZ", good);
        sweeper_->PauseAt = Path(deep).toStdString();
        sweeper_->Pause = [&] {
            QVERIFY(QDir().rename(Path(deep), Path(deep) + ".old"));
            Write(deep + "/E.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
        };
        sweeper_->EnumClick();
        const QStringList lines = Lines(*sweeper_);
        const int at = lines.indexOf(Path(deep));
        QVERIFY2(at > 0, qPrintable(lines.join("|") + " messages: " + services_.messages.join("|")));
        QCOMPARE(lines.mid(at, 3), QStringList({Path(deep), "\tE.KRZ", "\t    Not a K2000 File!"}));
        QVERIFY(lines.contains(Path(deep) + ".old"));
        QVERIFY(services_.messages.isEmpty());
    }

    void cancelledDialogTouchesNothing()
    {
        Write("A.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        const QString existing = Path("KEEP.TXT");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious\r\n");
        file.close();
        sweeper_->Controls().KRZList->AddItem("old line");
        services_.answers = {std::nullopt, std::nullopt};
        sweeper_->ToDiskClick();
        sweeper_->SaveClick();
        QCOMPARE(Lines(*sweeper_), QStringList{"old line"});
        QCOMPARE(ReadAll(existing), QByteArray("precious\r\n"));
        QCOMPARE(QDir(drive_->path()).entryList(QDir::Files), QStringList({"A.KRZ", "KEEP.TXT"}));
        QVERIFY(services_.messages.isEmpty());
        QCOMPARE(sweeper_->Dialog().FileName, std::string("KRZLIST.TXT"));
    }

    void samplesBeyondTwoGigabytes()
    {
        for (const char* name : {"A.KRZ", "B.KRZ", "C.KRZ"}) {
            Write(name, fixture::KrzBytes(Layout::block_per_object, {}));
            std::filesystem::resize_file(Path(name).toStdString(), 1024LL * 1024 * 1024); // sparse
        }
        SetBoxes(0, 1);
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_).last(), QString("Files: 3\tSamples: 3072 Meg\tObjects: 0"));
        QVERIFY(services_.messages.isEmpty());
    }

    // The message names the file by the rule for shown names.
    void unreadableFileEndsTheSweep()
    {
        const QString name = QString::fromUtf8("B\x1b]0;T\x07\xc2\x9b.KRZ");
        Write("A.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        Write(name, {});
        sweeper_->PauseAt = Path(name).toStdString();
        sweeper_->Pause = [this, name] { QFile::remove(Path(name)); };
        sweeper_->EnumClick();
        const QStringList lines = Lines(*sweeper_);
        QCOMPARE(lines.last(), QString("\tB?]0;T??.KRZ")); // no totals line after an error
        QCOMPARE(services_.messages, QStringList{Path("B?]0;T??.KRZ") + ": No such file or directory"});
        QVERIFY(sweeper_->Controls().Enum->isEnabled());
    }

    void driveChange()
    {
        const std::string missing = Path("no medium").toStdString();
        services_.volumes.push_back({missing, {}});
        drives_->Refresh();
        sweeper_ = std::make_unique<Sweeper>(services_, *drives_);
        sweeper_->Load();
        sweeper_->Controls().Drive->SetDrive(missing);
        sweeper_->DriveChange();
        QCOMPARE(services_.messages, QStringList{"Error Reading Drive " + QString::fromStdString(missing)});
        QCOMPARE(sweeper_->Controls().Drive->Drive(), drive_->path().toStdString());
        QCOMPARE(sweeper_->Controls().Dir->Path(), drive_->path().toStdString());
    }

    void drivesAreReadWhenOffered()
    {
        const std::string stick = Path("stick").toStdString();
        QDir().mkpath(Path("stick"));
        services_.volumes.push_back({stick, "STICK"});
        Sweeper fresh(services_, *drives_); // a window made now sees the stick
        QCOMPARE(fresh.Controls().Drive->count(), 2);
        services_.volumes.pop_back();
        fresh.Controls().Drive->showPopup(); // and when the drop-down opens, it has gone
        fresh.Controls().Drive->hidePopup();
        QCOMPARE(fresh.Controls().Drive->count(), 1);
        services_.volumes.push_back({stick, "STICK"});
        sweeper_->Controls().Drive->showPopup();
        sweeper_->Controls().Drive->hidePopup();
        QCOMPARE(sweeper_->Controls().Drive->itemText(1), QString::fromStdString(stick) + " [STICK]");
    }

    void driveTakenAway_data()
    {
        using Use = std::function<void(Sweeper&, Form1&)>;
        QTest::addColumn<Use>("use");
        QTest::addColumn<bool>("inBrowser");
        QTest::newRow("sweep") << Use([](Sweeper& sweeper, Form1&) { sweeper.EnumClick(); }) << false;
        QTest::newRow("drive change in the sweep window")
            << Use([](Sweeper& sweeper, Form1&) { sweeper.DriveChange(); }) << false;
        QTest::newRow("drive change in the browser") << Use([](Sweeper&, Form1& browser) { browser.DriveChange(); }) << true;
    }
    void driveTakenAway()
    {
        using Use = std::function<void(Sweeper&, Form1&)>;
        QFETCH(Use, use);
        QFETCH(bool, inBrowser);
        const std::string stick = Path("stick").toStdString();
        Write("stick/A.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        services_.volumes.push_back({stick, "STICK"});
        sweeper_ = std::make_unique<Sweeper>(services_, *drives_);
        sweeper_->Load();
        Form1 browser(services_, *drives_, {});
        browser.Load();
        sweeper_->Controls().Drive->SetDrive(stick);
        sweeper_->DriveChange();
        browser.Controls().Drive->SetDrive(stick);
        browser.DriveChange();
        QVERIFY(services_.messages.isEmpty());
        // Unmounted: what is left is the empty mount point (here still holding a file).
        services_.volumes.pop_back();
        sweeper_->Controls().KRZList->AddItem("old line");
        use(*sweeper_, browser);
        const QString text = QString::fromStdString(stick) + " [STICK]";
        QCOMPARE(services_.messages, QStringList{"Error Reading Drive " + text});
        const DriveList* drive = inBrowser ? browser.Controls().Drive : sweeper_->Controls().Drive;
        const DirectoryList* dir = inBrowser ? browser.Controls().Dir : sweeper_->Controls().Dir;
        QCOMPARE(drive->Drive(), drive_->path().toStdString());
        QCOMPARE(dir->Path(), drive_->path().toStdString());
        QVERIFY(!Lines(*sweeper_).join("\n").contains("Files: ")); // no sweep reported as a success
        // After a sweep that failed at its start the new window's controls
        // are enabled again, as after any sweep.
        const SweeperControls& c = sweeper_->Controls();
        QCOMPARE(c.Save->isEnabled(), QTest::currentDataTag() == QString("sweep"));
        QVERIFY(c.Drive->isEnabled() && c.Enum->isEnabled() && c.ToDisk->isEnabled());
        QVERIFY(!c.StopIt->isVisible() && !c.HoldOn->isVisible());
    }

    void homeFolderIsADrive()
    {
        const QString home = Path("home/ann");
        Write("home/ann/K2000/A.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        Write("other/B.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        QDir().mkpath(Path("zstick"));
        services_.volumes.push_back({Path("zstick").toStdString(), {}});
        services_.home = home.toStdString() + "/";
        QDir::setCurrent(home + "/K2000"); // started in the home folder: on the home drive
        sweeper_.reset(); // it reads through the drives about to be replaced
        ReadDrives();
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.show();
        sweeper_ = std::make_unique<Sweeper>(services_, *drives_);
        sweeper_->Load();
        QDir::setCurrent(QDir::tempPath());

        // Listed after the volume that holds it.
        const DriveList* drive = sweeper_->Controls().Drive;
        QCOMPARE(drive->count(), 3);
        QCOMPARE(QStringList({drive->itemText(0), drive->itemText(1), drive->itemText(2)}),
                 QStringList({drive_->path(), home + " [Home]", Path("zstick")}));
        QCOMPARE(QString::fromStdString(drive->Drive()), home + " [Home]");
        QCOMPARE(QString::fromStdString(browser.Controls().Drive->Drive()), home + " [Home]");
        QCOMPARE(QString::fromStdString(browser.Controls().Dir->Path()), home + "/K2000");
        QCOMPARE(browser.Controls().Dir->item(0)->text(), home); // the drive's root heads the list

        // A sweep of it starts at the home folder.
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_).mid(0, 2), QStringList({home + "/K2000", "\tA.KRZ"}));
        QCOMPARE(Lines(*sweeper_).last(), QString("Files: 1\tSamples: 36 bytes\tObjects: 0"));
        QVERIFY(services_.messages.isEmpty());

        // Walking into the home folder from the drive that holds it lands on
        // the home drive, whose root it is; the drive list follows.
        const Form1Controls& c = browser.Controls();
        c.Drive->SetDrive(drive_->path().toStdString());
        c.Dir->SetPath(Path("home").toStdString());
        QCOMPARE(QString::fromStdString(c.Drive->Drive()), drive_->path());
        c.Dir->SetPath(home.toStdString());
        QCOMPARE(QString::fromStdString(c.Drive->Drive()), home + " [Home]");
        QCOMPARE(c.Dir->item(0)->text(), home);
    }

    void sweepLeavesTheBrowsersDirectory()
    {
        // The browser was in deep/er on this drive, then went to another; a
        // sweep of this drive walks its hidden lists all over it.
        Write("deep/er/A.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        services_.volumes.push_back({elsewhere_->path().toStdString(), "OTHER"});
        drives_->Refresh();
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.show();
        browser.Controls().Dir->SetPath(Path("deep/er").toStdString());
        browser.Controls().Drive->SetDrive(elsewhere_->path().toStdString());
        browser.DriveChange();
        sweeper_ = std::make_unique<Sweeper>(services_, *drives_);
        sweeper_->Load();
        sweeper_->Controls().Drive->SetDrive(drive_->path().toStdString());
        sweeper_->DriveChange();
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_).value(0), Path("deep/er"));
        // Back on this drive, the browser shows where it was, not where the sweep ended.
        browser.Controls().Drive->SetDrive(drive_->path().toStdString());
        browser.DriveChange();
        QCOMPARE(QString::fromStdString(browser.Controls().Dir->Path()), Path("deep/er"));
        QCOMPARE(QString::fromStdString(browser.Controls().File->Path()), Path("deep/er"));
        QVERIFY(services_.messages.isEmpty());
    }

};

QTEST_MAIN(SweeperTest)
#include "test_sweeper.moc"
