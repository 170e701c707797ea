// What disks and users can do to a sweep: deep, wide and odd trees, entries
// that vanish or change while the sweep is in them, outputs that cannot be
// written, and windows closed while a sweep runs.
#include "browser/form1.h"
#include "fake_services.h"
#include "krz_fixture.h"
#include "sweep_test_support.h"
#include "sweeper/report_file.h"
#include "sweeper/sweeper.h"
#include "windows/toolkit/drives.h"
#include "windows/window_factories.h"
#include "windows/toolkit/window_registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fixture::Layout;

namespace {

// A file of one program, and its detail lines.
const QString kSmallSummary = "\t    1 Objects, File size: 80 bytes, Samples: 36 bytes, Objects: 44 bytes";
const QString kSmallObject = "\t    1\tProgram    p";
const fixture::Bytes& Small()
{
    static const fixture::Bytes bytes = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "p"}});
    return bytes;
}


// A drive made slow: the sweep's reads pass the gate, the first `free` of
// them at once and the rest once it opens (or a while later, so that a
// test that fails cannot hang). Shared with the sweep's workers, which may
// end after the sweep.
struct ReadGate {
    explicit ReadGate(int free) : free(free) {}
    void Pass()
    {
        std::unique_lock hold(lock);
        if (++started <= free)
            return;
        if (!opened.wait_for(hold, std::chrono::seconds(20), [this] { return open; }))
            timedOut = true;
    }
    void Open()
    {
        {
            const std::lock_guard hold(lock);
            open = true;
        }
        opened.notify_all();
    }
    int Started()
    {
        const std::lock_guard hold(lock);
        return started;
    }

    std::mutex lock;
    std::condition_variable opened;
    const int free;
    int started = 0;
    bool open = false;
    bool timedOut = false;
};

} // namespace

class SweepFaultsTest : public SweepTestBase {
    Q_OBJECT
private:
    using SweepTestBase::Write;
    void Write(const QString& name) { Write(name, Small()); }
    void Idle()
    {
        const SweeperControls& c = sweeper_->Controls();
        QVERIFY(c.Drive->isEnabled() && c.Enum->isEnabled() && c.ToDisk->isEnabled() && c.Save->isEnabled());
        QVERIFY(!c.StopIt->isVisible() && !c.HoldOn->isVisible());
    }

private slots:
    void init() { StartSweeper(); }
    void cleanup() { sweeper_.reset(); }

    // Sweeps with both detail boxes clear and expects these lines, no message.
    void SweepNames(const QStringList& expected)
    {
        sweeper_->Controls().ObjectSummary->SetValue(0);
        sweeper_->Controls().ObjectList->SetValue(0);
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_), expected);
        QVERIFY(services_.messages.isEmpty());
        Idle();
    }

    void symbolicLinkLoop()
    {
        Write("a/A.KRZ");
        QVERIFY(QFile::link(Path("a"), Path("a/again")));
        QVERIFY(QFile::link(drive_->path(), Path("a/root")));
        SweepNames({Path("a"), "\tA.KRZ"});
    }

    void volumeMountedAfterAnEarlierSweep()
    {
        // A volume mounted where an earlier sweep saw a plain directory
        // changes nothing in the parent, so its cached listing still holds
        // the old device: the sweep must stay off the new volume all the same.
        Write("a/A.KRZ");
        QDir().mkpath(Path("mp"));
        SweepNames({Path("a"), "\tA.KRZ"});
        const QByteArray point = QFile::encodeName(Path("mp"));
        if (::mount("none", point.constData(), "tmpfs", 0, nullptr) != 0)
            QSKIP("mounting a tmpfs needs privileges this run does not have");
        const std::unique_ptr<const char, int (*)(const char*)> mounted(point.constData(), ::umount);
        Write("mp/ON_TMPFS.KRZ");
        SweepNames({Path("a"), "\tA.KRZ"});
    }

    void deepTree()
    {
        QString dir;
        for (int i = 0; i < 300; ++i)
            dir += "d/";
        Write(dir + "DEEP.KRZ");
        SweepNames({Path(dir.chopped(1)), "\tDEEP.KRZ"});
    }

    void wideDirectory()
    {
        QStringList expected{drive_->path()};
        Write("F00000.KRZ");
        for (int i = 0; i < 10000; ++i) {
            const QString name = QString("F%1.KRZ").arg(i, 5, 10, QChar('0'));
            if (i > 0) // cheap: one file, many names
                std::filesystem::create_hard_link(Path("F00000.KRZ").toStdString(), Path(name).toStdString());
            expected << "\t" + name;
        }
        Write("other.txt");
        SweepNames(expected);
    }

    void nameNotUtf8()
    {
        const QByteArray name = QFile::encodeName(drive_->path()) + "/\xFF\xFE.KRZ";
        fixture::WriteFile(name.toStdString(), Small());
        sweeper_->Controls().ObjectList->SetValue(0);
        const QString report = Path("r.txt");
        services_.answers = {report.toStdString()};
        sweeper_->ToDiskClick();
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().split('\n').value(1), QByteArray("\t\xFF\xFE.KRZ\r")); // the bytes, unchanged
        QCOMPARE(Lines(*sweeper_).value(2), kSmallSummary);
        QVERIFY(services_.messages.isEmpty());
        ::unlink(name.constData()); // a name QTemporaryDir cannot remove
    }

    void changesDuringTheSweep_data()
    {
        using Change = std::function<void(SweepFaultsTest*)>;
        QTest::addColumn<QString>("pauseAt");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("message");
        // Changes made after a/1.KRZ, before the sweep comes to a/2.KRZ.
        QTest::newRow("directory vanishes") << "a/2.KRZ" << Change([](SweepFaultsTest* t) {
            QVERIFY(QDir(t->Path("a")).removeRecursively());
        }) << "a/2.KRZ: No such file or directory";
        QTest::newRow("file becomes a directory") << "a/2.KRZ" << Change([](SweepFaultsTest* t) {
            QFile::remove(t->Path("a/2.KRZ"));
            QDir().mkpath(t->Path("a/2.KRZ"));
        }) << "a/2.KRZ: Is a directory";
    }
    void changesDuringTheSweep()
    {
        using Change = std::function<void(SweepFaultsTest*)>;
        QFETCH(QString, pauseAt);
        QFETCH(Change, change);
        QFETCH(QString, message);
        Write("a/1.KRZ");
        Write("a/2.KRZ");
        Write("a/b/3.KRZ");
        Write("a/c/4.KRZ");
        sweeper_->PauseAt = Path(pauseAt).toStdString();
        sweeper_->Pause = [this, change] { change(this); };
        sweeper_->EnumClick();
        QCOMPARE(services_.messages, QStringList{Path(message)});
        QCOMPARE(Lines(*sweeper_).mid(0, 2), QStringList({Path("a"), "\t1.KRZ"}));
        QVERIFY(!Lines(*sweeper_).last().startsWith("Files: ")); // no totals after an error
        Idle();
    }

    void siblingsChangeDuringTheSweep_data()
    {
        using Change = std::function<void(SweepFaultsTest*)>;
        QTest::addColumn<QString>("pauseAt");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("swept");
        // Before b/X.KRZ, when the root has been read and a swept; before c,
        // when the root has been looked at again after b.
        QTest::newRow("swept sibling renamed to sort last") << "b/X.KRZ" << Change([](SweepFaultsTest* t) {
            QVERIFY(QDir().rename(t->Path("a"), t->Path("zz")));
        }) << QStringList{"a", "b", "c"}; // zz is a, already swept
        QTest::newRow("swept sibling removed") << "b/X.KRZ" << Change([](SweepFaultsTest* t) {
            QVERIFY(QDir(t->Path("a")).removeRecursively());
        }) << QStringList{"a", "b", "c"};
        QTest::newRow("sibling made that sorts later") << "b/X.KRZ" << Change([](SweepFaultsTest* t) {
            t->Write("d/X.KRZ");
        }) << QStringList{"a", "b", "c", "d"};
        QTest::newRow("sibling made that sorts earlier") << "b/X.KRZ" << Change([](SweepFaultsTest* t) {
            t->Write("a2/X.KRZ");
        }) << QStringList{"a", "b", "c"};
        QTest::newRow("next sibling removed") << "b/X.KRZ" << Change([](SweepFaultsTest* t) {
            QVERIFY(QDir(t->Path("c")).removeRecursively());
        }) << QStringList{"a", "b"};
        QTest::newRow("next sibling removed just before it is entered") << "c" << Change([](SweepFaultsTest* t) {
            QVERIFY(QDir(t->Path("c")).removeRecursively());
        }) << QStringList{"a", "b"};
        // Moved off the drive and a link to it put in its place: links are not followed.
        QTest::newRow("next sibling made a link just before it is entered") << "c" << Change([](SweepFaultsTest* t) {
            QVERIFY(QDir().rename(t->Path("c"), t->Path("") + "_c"));
            QVERIFY(QFile::link(t->Path("") + "_c", t->Path("c")));
        }) << QStringList{"a", "b"};
        // A directory swept already put in its place: the sweep enters no directory twice.
        QTest::newRow("next sibling replaced by one swept already") << "c" << Change([](SweepFaultsTest* t) {
            QVERIFY(QDir(t->Path("c")).removeRecursively());
            QVERIFY(QDir().rename(t->Path("a"), t->Path("c")));
        }) << QStringList{"a", "b"};
    }
    void siblingsChangeDuringTheSweep()
    {
        using Change = std::function<void(SweepFaultsTest*)>;
        QFETCH(QString, pauseAt);
        QFETCH(Change, change);
        QFETCH(QStringList, swept);
        for (const char* dir : {"a", "b", "c"})
            Write(QString(dir) + "/X.KRZ");
        sweeper_->PauseAt = Path(pauseAt).toStdString();
        sweeper_->Pause = [this, change] { change(this); };
        sweeper_->Controls().ObjectList->SetValue(0);
        sweeper_->EnumClick();
        QStringList directories;
        for (const QString& line : Lines(*sweeper_))
            if (line.startsWith(drive_->path()))
                directories << line.mid(drive_->path().size() + 1);
        QDir(Path("") + "_c").removeRecursively();
        QCOMPARE(directories, swept);
        QVERIFY(services_.messages.isEmpty());
        QCOMPARE(Lines(*sweeper_).last(), QString("Files: %1\tSamples: %2 bytes\tObjects: %1").arg(swept.size()).arg(36 * swept.size()));
        Idle();
    }

    void outputs_data()
    {
        QTest::addColumn<bool>("report");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("listCut"); // the failure ended a sweep before its totals line
        for (const bool report : {true, false}) {
            const char* what = report ? "report" : "save";
            // A full disk shows at the first flush, after the first file: its lines stay in the list.
            QTest::addRow("%s to /dev/full", what)
                << report << "/dev/full"
                << QString("No space left on device. The %1 is incomplete: it holds 0 lines.").arg(report ? "report" : "saved list")
                << report;
            // A report that cannot be opened runs no sweep: the list keeps what it showed.
            QTest::addRow("%s to a missing directory", what)
                << report << "@missing/LIST.TXT" << "No such file or directory" << false;
        }
    }
    void outputs()
    {
        QFETCH(bool, report);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(bool, listCut);
        target.replace("@", drive_->path() + "/");
        Write("A.KRZ");
        Write("B.KRZ");
        sweeper_->EnumClick();
        QStringList listed = Lines(*sweeper_);
        services_.answers = {target.toStdString()};
        report ? sweeper_->ToDiskClick() : sweeper_->SaveClick();
        QCOMPARE(services_.messages, QStringList{target + ": " + reason});
        QCOMPARE(Lines(*sweeper_), listCut ? listed.mid(0, 5) : listed); // the root and A.KRZ's four lines
        Idle();
    }

    // A disk that fills up in the middle of a line: the report ends with the
    // last whole line that fit, the message tells how many lines it holds,
    // and those are the first lines of the list.
    void reportCutAtAWholeLine()
    {
        for (int d = 0; d < 40; ++d)
            for (int f = 0; f < 30; ++f)
                Write(QString("d%1/F%2.KRZ").arg(d, 2, 10, QChar('0')).arg(f, 2, 10, QChar('0')));
        const QString report = Path("REPORT.TXT");
        services_.answers = {report.toStdString()};
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto previous = ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        const rlimit small{100001, before.rlim_max}; // not at a line's end
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        sweeper_->ToDiskClick();
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, previous);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.size() > 90000 && written.size() <= 100001);
        QVERIFY(written.endsWith("\r\n"));
        const int lines = static_cast<int>(written.count("\r\n"));
        QCOMPARE(services_.messages,
                 QStringList{report + QString(": File too large. The report is incomplete: it holds %1 lines.").arg(lines)});
        QStringList listed = Lines(*sweeper_);
        QVERIFY(listed.size() > lines);
        QByteArray expected;
        for (const QString& line : listed.mid(0, lines))
            expected += line.toUtf8() + "\r\n";
        QCOMPARE(written, expected);
    }

    void readOnlyDirectory()
    {
        const QString dir = Path("readonly");
        QDir().mkpath(dir);
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0555) == 0);
        const std::string target = (dir + "/LIST.TXT").toStdString();
        if (::geteuid() != 0) {
            services_.answers = {target};
            sweeper_->ToDiskClick();
            QCOMPARE(services_.messages, QStringList{QString::fromStdString(target) + ": Permission denied"});
            return;
        }
        // As root every directory is writable: open the file as an unprivileged user instead.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            try {
                ReportFile file(target);
                ::_exit(3);
            } catch (const std::system_error& e) {
                ::_exit(e.code() == std::errc::permission_denied ? 0 : 4);
            }
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
            QSKIP("cannot become an unprivileged user here");
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(!QFile::exists(QString::fromStdString(target)));
        ::chmod(QFile::encodeName(dir).constData(), 0755);
    }

    void sweptFileOpensInTheBrowser()
    {
        Write("a/A.KRZ");
        Write("b/B.KRZ");
        std::vector<fixture::Object> objects;
        for (const char* name : {"first", "second", "third", "fourth"})
            objects.push_back({static_cast<std::uint16_t>(0x9001 + objects.size()), 40, name});
        TestDrives::Write("c/C.KRZ", fixture::KrzBytes(fixture::Layout::single_block, objects));
        sweeper_.reset();
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);
        registry.OpenSweeper();
        auto* sweeper = static_cast<Sweeper*>(registry.Sweeper());
        sweeper->EnumClick();
        ListBox* list = sweeper->Controls().KRZList;
        QVERIFY(!registry.Browser());
        // A double click on B's object line: the browser is made and shows B,
        // with that object's row selected.
        const int objectLine = static_cast<int>(Lines(*sweeper).indexOf(kSmallObject, 7));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->LineRect(objectLine).center());
        auto* browser = static_cast<Form1*>(registry.Browser());
        QVERIFY(browser);
        QCOMPARE(browser->Controls().FileName->Caption(), Path("b/B.KRZ"));
        QCOMPARE(QString::fromStdString(browser->Controls().File->Path()), Path("b"));
        // An object line further down selects that object's row, in view.
        const int thirdObject = static_cast<int>(Lines(*sweeper).indexOf("\t    3\tProgram    third"));
        QVERIFY(thirdObject > 0);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->LineRect(thirdObject).center());
        QCOMPARE(browser->Controls().FileName->Caption(), Path("c/C.KRZ"));
        const QModelIndexList selected = browser->Controls().OBJGrid->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(browser->Controls().OBJGrid->Cell(selected.front().row() + 1, 1), QString("third")); // below the heading
        // Enter on A's file line shows A in the same browser.
        QTest::keyClick(list, Qt::Key_Home); // the directory line
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(registry.Browser(), browser);
        QCOMPARE(browser->Controls().FileName->Caption(), Path("a/A.KRZ"));
        QCOMPARE(browser->Controls().Ocount->Caption(), QString("1 Objects"));
        QVERIFY(services_.messages.isEmpty());
        sweeper->close();
        browser->close();
        QTRY_VERIFY(!registry.Browser() && !registry.Sweeper());
    }

    // On a slow drive "Stop" ends the reading: the window is idle at once,
    // and no read starts after the click; the reads in flight end by themselves.
    void stopStartsNoFurtherRead()
    {
        for (int d = 0; d < 8; ++d)
            for (int f = 0; f < 8; ++f)
                Write(QString("d%1/F%2.KRZ").arg(d).arg(f));
        auto gate = std::make_shared<ReadGate>(12);
        sweeper_->BeforeRead = [gate](const std::string&, bool) { gate->Pass(); };
        int atStop = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] { // once some files are listed and the reads wait
            if (atStop < 0 && Lines(*sweeper_).size() > 2 && gate->Started() > 12) {
                sweeper_->Controls().StopIt->click();
                atStop = gate->Started();
            }
        });
        poll.start(1);
        sweeper_->YieldInterval = Sweeper::kYieldInterval;
        sweeper_->EnumClick();
        poll.stop();
        QVERIFY(atStop > 0);
        Idle();
        QVERIFY(!gate->timedOut); // the window did not wait for the gate
        gate->Open();
        QTest::qWait(200); // what a worker would start after its read in flight
        QCOMPARE(gate->Started(), atStop);
    }

    // While a sweep waits on a slow drive (its reads held at the gate),
    // both windows answer: the browser opens a file in the meantime.
    void windowsAnswerWhileTheDriveIsSlow()
    {
        Write("a/A.KRZ");
        Write("b/B.KRZ");
        const QString other = Path("b/B.KRZ");
        sweeper_.reset();
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);
        registry.OpenBrowser();
        registry.OpenSweeper();
        auto* browser = static_cast<Form1*>(registry.Browser());
        auto* sweeper = static_cast<Sweeper*>(registry.Sweeper());
        auto gate = std::make_shared<ReadGate>(0); // not even the root is read until it opens
        sweeper->BeforeRead = [gate](const std::string&, bool) { gate->Pass(); };
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QVERIFY(sweeper->Sweeping());
            browser->OpenPath(other.toStdString());
            answered = browser->Controls().FileName->Caption() == other;
            gate->Open();
        });
        sweeper->EnumClick();
        QVERIFY(answered);
        QVERIFY(!gate->timedOut);
        QCOMPARE(Lines(*sweeper).mid(0, 2), QStringList({drive_->path() + "/a", "\tA.KRZ"}));
        QVERIFY(services_.messages.isEmpty());
        sweeper->close();
        browser->close();
        QTRY_VERIFY(!registry.Browser() && !registry.Sweeper());
    }

    void windowsClosedDuringASweep_data()
    {
        QTest::addColumn<bool>("closeSweeper");
        QTest::addColumn<bool>("closeBrowser");
        QTest::newRow("sweep window") << true << false;
        QTest::newRow("browser window") << false << true;
        QTest::newRow("both") << true << true;
    }
    void windowsClosedDuringASweep()
    {
        QFETCH(bool, closeSweeper);
        QFETCH(bool, closeBrowser);
        for (int i = 0; i < 3; ++i)
            Write(QString("%1.KRZ").arg(i));
        for (int i = 0; i < 4; ++i)
            Write(QString("d%1/A.KRZ").arg(i));
        sweeper_.reset();
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);
        registry.OpenBrowser();
        registry.OpenSweeper();
        QPointer<QWidget> browser = registry.Browser();
        QPointer<Sweeper> sweeper = static_cast<Sweeper*>(registry.Sweeper());
        sweeper->YieldInterval = {};
        DuringSweep([&] { // right after the first file
            if (closeBrowser)
                browser->close();
            if (closeSweeper)
                sweeper->close();
        });
        sweeper->EnumClick();
        QVERIFY(sweeper); // the sweep window outlives its sweep
        const QStringList lines = Lines(*sweeper);
        QTRY_VERIFY(!browser == closeBrowser);
        QTRY_VERIFY(!sweeper == closeSweeper);
        if (closeSweeper) // stopped: the directory's file lines, one file's details, the totals
            QCOMPARE(lines, QStringList({drive_->path(), "\t0.KRZ", kSmallSummary, kSmallObject, "", "\t1.KRZ", "\t2.KRZ",
                                         "Files: 1\tSamples: 36 bytes\tObjects: 1"}));
        else // the sweep went on to its end
            QCOMPARE(lines.size(), 1 + 3 * 4 + 4 * 5 + 1);
        int visible = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            visible += window->isVisible() ? 1 : 0;
        QCOMPARE(visible, (closeBrowser ? 0 : 1) + (closeSweeper ? 0 : 1));
        if (browser)
            browser->close();
        if (sweeper)
            sweeper->close();
        QTRY_VERIFY(!browser && !sweeper);
    }
};

QTEST_MAIN(SweepFaultsTest)
#include "test_sweep_faults.moc"
