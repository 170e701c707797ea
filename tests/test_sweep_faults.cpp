// What disks and users can do to a sweep: deep, wide and odd trees, entries
// that vanish or change while the sweep is in them, outputs that cannot be
// written, and windows closed while a sweep runs.
#include "fake_services.h"
#include "krz_fixture.h"
#include "sweep_test_support.h"
#include "sweeper/report_file.h"
#include "sweeper/sweeper.h"
#include "windows/drives.h"
#include "windows/window_factories.h"
#include "windows/window_registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fixture::Layout;

namespace {

const fixture::Bytes& Small()
{
    static const fixture::Bytes bytes = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "p"}});
    return bytes;
}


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

    void trees_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic-link loop") << "loop";
        QTest::newRow("300 levels deep") << "deep";
        QTest::newRow("10,000 entries") << "wide";
        QTest::newRow("name not UTF-8") << "bytes";
    }
    void trees()
    {
        QFETCH(QString, kind);
        QStringList expected;
        sweeper_->Controls().ObjectSummary->SetValue(0);
        sweeper_->Controls().ObjectList->SetValue(0);
        if (kind == "loop") {
            Write("a/A.KRZ");
            QVERIFY(QFile::link(Path("a"), Path("a/again")));
            QVERIFY(QFile::link(drive_->path(), Path("a/root")));
            expected = {Path("a"), "\tA.KRZ"};
        } else if (kind == "deep") {
            QString dir;
            for (int i = 0; i < 300; ++i)
                dir += "d/";
            Write(dir + "DEEP.KRZ");
            expected = {Path(dir.chopped(1)), "\tDEEP.KRZ"};
        } else if (kind == "wide") {
            expected << drive_->path();
            Write("F00000.KRZ");
            for (int i = 0; i < 10000; ++i) {
                const QString name = QString("F%1.KRZ").arg(i, 5, 10, QChar('0'));
                if (i > 0) // cheap: one file, many names
                    std::filesystem::create_hard_link(Path("F00000.KRZ").toStdString(), Path(name).toStdString());
                expected << "\t" + name;
            }
            Write("other.txt");
        } else {
            const QByteArray name = QFile::encodeName(drive_->path()) + "/\xFF\xFE.KRZ";
            fixture::WriteFile(name.toStdString(), Small());
            sweeper_->Controls().ObjectSummary->SetValue(1);
            const QString report = Path("r.txt");
            services_.answers = {report.toStdString()};
            sweeper_->ToDiskClick();
            QFile file(report);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().split('\n').value(1), QByteArray("\t\xFF\xFE.KRZ\r")); // the bytes, unchanged
            QCOMPARE(Lines(*sweeper_).value(2), QString("\t    1 Objects, File size: 80 bytes, Samples: 36 bytes, Objects: 44 bytes"));
            QVERIFY(services_.messages.isEmpty());
            ::unlink(name.constData()); // a name QTemporaryDir cannot remove
            return;
        }
        sweeper_->EnumClick();
        QCOMPARE(Lines(*sweeper_), expected);
        QVERIFY(services_.messages.isEmpty());
        Idle();
    }

    void changesDuringTheSweep_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // Yields: 1 before entering a, 2 after a/1.KRZ, 3 after a/2.KRZ, 4 before a/b, 5 after a/b/3.KRZ.
        QTest::newRow("directory vanishes") << "vanish" << "a/2.KRZ: No such file or directory";
        QTest::newRow("file becomes a directory") << "directory" << "a/2.KRZ: Is a directory";
        QTest::newRow("next subdirectory vanishes")
            << "subdirectory" << "a: a subdirectory vanished during the sweep: No such file or directory";
    }
    void changesDuringTheSweep()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        Write("a/1.KRZ");
        Write("a/2.KRZ");
        Write("a/b/3.KRZ");
        Write("a/c/4.KRZ");
        if (change == "vanish") {
            AtYield(2, [this] { QVERIFY(QDir(Path("a")).removeRecursively()); });
        } else if (change == "directory") {
            AtYield(2, [this] {
                QFile::remove(Path("a/2.KRZ"));
                QDir().mkpath(Path("a/2.KRZ"));
            });
        } else {
            AtYield(5, [this] { QVERIFY(QDir(Path("a/c")).removeRecursively()); });
        }
        sweeper_->EnumClick();
        QCOMPARE(services_.messages, QStringList{Path(message)});
        QCOMPARE(Lines(*sweeper_).mid(0, 2), QStringList({Path("a"), "\t1.KRZ"}));
        QVERIFY(!Lines(*sweeper_).last().startsWith("Files: ")); // no totals after an error
        Idle();
    }

    void outputs_data()
    {
        QTest::addColumn<bool>("report");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        for (const bool report : {true, false}) {
            const char* what = report ? "report" : "save";
            QTest::addRow("%s to /dev/full", what) << report << "/dev/full" << "No space left on device";
            QTest::addRow("%s to a missing directory", what) << report << "@missing/LIST.TXT" << "No such file or directory";
        }
    }
    void outputs()
    {
        QFETCH(bool, report);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        target.replace("@", drive_->path() + "/");
        Write("A.KRZ");
        sweeper_->EnumClick();
        const QStringList listed = Lines(*sweeper_);
        services_.answers = {target.toStdString()};
        report ? sweeper_->ToDiskClick() : sweeper_->SaveClick();
        QCOMPARE(services_.messages.size(), 1);
        QVERIFY2(services_.messages[0].startsWith(target + ": " + reason), qPrintable(services_.messages[0]));
        if (!report)
            QCOMPARE(Lines(*sweeper_), listed); // nothing lost from the list
        Idle();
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
        for (int i = 0; i < 4; ++i)
            Write(QString("d%1/A.KRZ").arg(i));
        sweeper_.reset();
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);
        registry.OpenBrowser();
        registry.OpenSweeper();
        QPointer<QWidget> browser = registry.Browser();
        QPointer<Sweeper> sweeper = static_cast<Sweeper*>(registry.Sweeper());
        DuringSweep([&] {
            if (closeBrowser)
                browser->close();
            if (closeSweeper)
                sweeper->close();
        });
        sweeper->EnumClick();
        QVERIFY(sweeper); // the sweep window outlives its sweep
        QTRY_VERIFY(!browser == closeBrowser);
        QTRY_VERIFY(!sweeper == closeSweeper);
        if (!closeSweeper)
            QCOMPARE(Lines(*sweeper).size(), 4 * 5 + 1); // the sweep went on to its end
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
