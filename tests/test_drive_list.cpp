// The drive list beyond its drives: which mounted file systems are drives,
// a long drive shown with its label whole, and a drop-down as wide as its
// longest drive.
#include "test_drives.h"
#include "windows/toolkit/drive_file_systems.h"
#include "windows/toolkit/drive_list.h"

#include <QAbstractItemView>
#include <QtTest>

// Checks in three steps what may enter the drive list and how it looks there. A table of file
// system types and mount points runs through IsDriveFileSystem, a few paths run through
// InPseudoFileSystem, and a real DriveList is laid out in a shown window and measured. The last
// step depends on its order: the volumes go into services_ first, ReadDrives then reads them, and
// the widget is built on the resulting drives_.
class DriveListTest : public QObject, public TestDrives {
    Q_OBJECT
private slots:
    void fileSystems_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<bool>("drive");
        QTest::newRow("a disk") << "ext4" << "/" << true;
        QTest::newRow("a stick") << "vfat" << "/media/ann/K2000" << true;
        // The type alone does not settle the answer: tmpfs is a drive on /tmp and /mnt/ram but not
        // on /dev/shm or /run/user/1000, and squashfs is one on /mnt/k2000-cd but not below /snap.
        QTest::newRow("a RAM disk") << "tmpfs" << "/tmp" << true;
        QTest::newRow("a RAM disk of one's own") << "tmpfs" << "/mnt/ram" << true;
        QTest::newRow("an image mounted") << "squashfs" << "/mnt/k2000-cd" << true;
        QTest::newRow("a share") << "fuse.sshfs" << "/home/ann/studio" << true;
        QTest::newRow("NTFS") << "fuseblk" << "/media/ann/BACKUP" << true;
        QTest::newRow("removable, where some systems mount it") << "fuse.sshfs" << "/run/media/ann/share" << true;
        QTest::newRow("kernel") << "proc" << "/proc" << false;
        QTest::newRow("devices") << "devtmpfs" << "/dev" << false;
        QTest::newRow("cgroups") << "cgroup2" << "/sys/fs/cgroup" << false;
        QTest::newRow("shared memory") << "tmpfs" << "/dev/shm" << false;
        QTest::newRow("the session's runtime folder") << "tmpfs" << "/run/user/1000" << false;
        QTest::newRow("a snap") << "squashfs" << "/snap/core22/1380" << false;
        QTest::newRow("a container's layer") << "overlay" << "/var/lib/docker/overlay2/x/merged" << false;
        QTest::newRow("an AppImage") << "fuse.appimage" << "/tmp/.mount_KritaX1" << false;
        QTest::newRow("the desktop's helper") << "fuse.gvfsd-fuse" << "/home/ann/.gvfs" << false;
        QTest::newRow("the portal") << "fuse.portal" << "/run/user/1000/doc" << false;
    }
    void fileSystems()
    {
        QFETCH(QString, type);
        QFETCH(QString, mountPoint);
        QFETCH(bool, drive);
        QCOMPARE(IsDriveFileSystem(type.toStdString(), mountPoint.toStdString()), drive);
    }

    void pseudoFileSystemPaths()
    {
        QVERIFY(InPseudoFileSystem("/proc/kmsg"));
        // The folder in this path does not exist, so the answer has to come without the file being
        // there. The last check is its counterpart: a missing folder below the temporary one must
        // not count as pseudo.
        QVERIFY(InPseudoFileSystem("/proc/self/not there/KRZLIST.TXT"));
        QVERIFY(!InPseudoFileSystem(QDir::tempPath()));
        QVERIFY(!InPseudoFileSystem(QDir::temp().filePath("not there/KRZLIST.TXT")));
    }

    // A drive too long for the closed list shows its end with its label
    // whole; the drop-down opens wide enough for every drive.
    void longDrives()
    {
        OfferDrive("SAMPLES");
        const std::string deep = Root() + "/" + std::string(40, 'd') + "/DISK07.IMG";
        services_.volumes.push_back({"/media", "K"});
        services_.volumes.push_back({deep, {}, false, true});
        ReadDrives();
        QWidget window;
        window.resize(400, 300);
        // The window owns the list as its child and deletes it when the test returns.
        auto* list = new DriveList(*drives_, &window);
        list->SetGeometry(120, 240, 3132, 288);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        list->SetDrive("/media");
        QCOMPARE(list->ShownText(), QString("/media [K]")); // short enough to show whole
        list->SetDrive(deep);
        const QString shown = list->ShownText();
        // U+2026 is the ellipsis that stands for the part cut off the front.
        QVERIFY2(shown.endsWith("/DISK07.IMG [Image]") && shown.startsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(list->fontMetrics().horizontalAdvance(shown) < list->width());
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        // The widest row of the open view, in pixels; the text of every item must then measure
        // less than this.
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->view()->visualRect(list->model()->index(i, 0)).width());
        for (int i = 0; i < list->count(); ++i)
            QVERIFY(list->view()->fontMetrics().horizontalAdvance(list->itemText(i)) < widest);
        list->hidePopup();
    }
};

QTEST_MAIN(DriveListTest)
#include "test_drive_list.moc"
