// Images opened as drives, in both windows: an ISO, a zip, a FAT floppy
// image and a partitioned drive image, each against the same tree unpacked
// on disk in a directory of the image's name (a partition's files in one of
// the partition's name below it). The browser lists and shows the image's
// directories and members as it does the unpacked ones; the sweep window's
// report of the image drive is `krz sweep` of the unpacked tree with the
// paths swapped, and `krz sweep IMAGE`. Images that cannot be read, files
// that are no images, and an image opened twice.
#include "archive/archive_writer.h"
#include "browser/form1.h"
#include "disk_image_fixture.h"
#include "krz_fixture.h"
#include "krz_process.h"
#include "sweep_test_support.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QtTest>

#include <cstdio>
#include <filesystem>

using archive_fixture::Format;
using Data = fixture::Bytes; // krz_process.h has a Bytes of its own
using fixture::Layout;

namespace {

enum class Make { iso, zip, floppy, drive };

struct Kind {
    const char* row;
    const char* name;
    Make make;
    QStringList partitions; // their directories; none for an image that is its root
};

const Kind kKinds[] = {
    {"ISO", "LIBRARY.ISO", Make::iso, {}},
    {"zip", "library.zip", Make::zip, {}},
    {"FAT12 floppy", "DISK07.IMG", Make::floppy, {}},
    {"FAT16 drive, two partitions", "SCSI.IMG", Make::drive, {"p1", "p2"}},
};

// Both layouts, a long name, nested directories, damaged files and one that
// is no K2000 file, and a file that is not .KRZ. Every directory holds a
// .KRZ file somewhere below it: an archive keeps no other directory.
std::vector<std::pair<std::string, Data>> Library()
{
    const auto objects = fixture::ThreeObjects();
    return {
        {"A.KRZ", fixture::KrzBytes(Layout::single_block, objects, 700)},
        {"NOTK2.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram)},
        {"DAMAGED.KRZ", fixture::DamagedBytes(fixture::Damage::size_past_end)},
        {"BANK1/PIANO.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 120, "Grand"}}, 20000)},
        {"BANK1/Long Name Piano.krz", fixture::KrzBytes(Layout::block_per_object, objects, 3000)},
        {"BANK1/README.TXT", {'h', 'i'}},
        {"BANK1/deep/STRINGS.KRZ", fixture::KrzBytes(Layout::block_per_object, objects, 3)},
        {"DRUMS/KIT1.KRZ",
         fixture::KrzBytes(Layout::single_block, {{0x9010, 120, "Rock Kit"}, {0x9810, 96, "Kick"}}, 900)},
    };
}

// What the browser shows of the file it shows, and the messages it gave.
QStringList Shown(const Form1& form, const QStringList& messages)
{
    const Form1Controls& c = form.Controls();
    QStringList shown{c.FileName->Caption(), c.Ocount->Caption(), c.FileSZ->Caption(), c.ObjectsSZ->Caption(),
                      c.SamplesSZ->Caption(), c.OBJGrid->isVisible() ? "grid shown" : "grid hidden"};
    for (int r = 0; r < c.OBJGrid->Rows(); ++r)
        shown << c.OBJGrid->RowText(r);
    return shown << messages;
}

// The drives of a list, without the images it offers to open.
QStringList Items(const DriveList* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        if (!list->IsOffered(i))
            items << list->itemText(i);
    return items;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

Data Noise(std::size_t size)
{
    Data noise(size);
    std::uint32_t state = 7;
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    return noise;
}

} // namespace

class ImageDrivesTest : public QObject, public TestDrives {
    Q_OBJECT
private:
    QString tree_; // holds the images
    QString disk_; // the same files unpacked, in a directory of each image's name

    // Writes the image of `kind` into the tree and its files unpacked below
    // the disk; returns the image's path.
    QString MakeImage(const Kind& kind, const std::vector<std::pair<std::string, Data>>& library = Library())
    {
        const QString unpacked = disk_ + "/" + kind.name;
        const QStringList partitions = kind.partitions.isEmpty() ? QStringList{""} : kind.partitions;
        for (const QString& partition : partitions)
            for (const auto& [path, bytes] : library) {
                const QString file = QDir::cleanPath(unpacked + "/" + partition + "/" + QString::fromStdString(path));
                QDir().mkpath(QFileInfo(file).path());
                fixture::WriteFile(QFile::encodeName(file).toStdString(), bytes);
            }
        const QString image = tree_ + "/" + kind.name;
        QDir().mkpath(tree_);
        const std::string file = QFile::encodeName(image).toStdString();
        std::vector<archive_fixture::Entry> entries;
        for (const auto& [path, bytes] : library)
            entries.push_back({path, bytes});
        namespace dif = disk_image_fixture;
        switch (kind.make) {
        case Make::iso:
            archive_fixture::WriteArchiveFile(file, Format::iso9660, entries);
            break;
        case Make::zip:
            archive_fixture::WriteArchiveFile(file, Format::zip_deflated, entries);
            break;
        case Make::floppy:
            dif::WriteFileSystemImage(file, {12, 1440, QFile::encodeName(unpacked).toStdString(), 0});
            break;
        case Make::drive:
            dif::WritePartitionedImage(file, dif::Table::mbr,
                                       {{16, 8192, QFile::encodeName(unpacked + "/p1").toStdString(), 1},
                                        {12, 2048, QFile::encodeName(unpacked + "/p2").toStdString(), 0}});
            break;
        }
        return image;
    }

    // The listing of the files on disk as the image's tree names them.
    QByteArray FromDisk(QByteArray bytes) const
    {
        return bytes.replace(QFile::encodeName(disk_), QFile::encodeName(tree_));
    }

    // Goes through `dir` and every directory below it in the browser, as a
    // user would: each directory's subdirectories and files as the lists
    // show them, then what a click on each file shows. Paths are given
    // relative to `dir`.
    void Browse(Form1& form, const QString& dir, const QString& top, QStringList& seen)
    {
        const Form1Controls& c = form.Controls();
        c.Dir->SetPath(QFile::encodeName(dir).toStdString());
        QCOMPARE(c.File->Path(), c.Dir->Path());
        QStringList subdirectories, files;
        for (int i = 0; i < c.Dir->ListCount(); ++i)
            subdirectories << QString::fromStdString(c.Dir->Entry(i).name);
        for (int i = 0; i < c.File->count(); ++i)
            files << c.File->item(i)->text();
        seen << "directory " + dir.mid(top.size()) << "  subdirectories " + subdirectories.join('|')
             << "  files " + files.join('|');
        for (int i = 0; i < c.File->count(); ++i) {
            services_.messages.clear();
            c.File->setCurrentRow(i);
            form.FileClick();
            QStringList shown = Shown(form, services_.messages);
            shown.replaceInStrings(top, "TOP");
            seen << shown;
        }
        for (const QString& subdirectory : subdirectories)
            Browse(form, dir + "/" + subdirectory, top, seen);
    }

    void CheckOnSystemDrive(const DriveList* drive, const DirectoryList* dir)
    {
        QCOMPARE(QString::fromStdString(drive->Drive()), Path("") + " [DISK]");
        QCOMPARE(QString::fromStdString(dir->Path()), Path(""));
        for (const Volume& volume : drives_->Volumes())
            QVERIFY(!volume.image);
    }

private slots:
    void init()
    {
        OfferDrive("DISK");
        QDir::setCurrent(Path(""));
        ReadDrives();
        tree_ = Path("tree");
        disk_ = Path("disk");
    }
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        for (std::size_t i = 0; i < std::size(kKinds); ++i)
            QTest::newRow(kKinds[i].row) << static_cast<int>(i);
    }

    // Opened in the browser, an image is a drive of both windows after the
    // others, and the browser shows its root; its lists, and what a click
    // on each member shows, are those of the same files on disk. A path
    // inside it opens as one on disk does.
    void browsedAsOnDisk_data() { kinds_data(); }
    void browsedAsOnDisk()
    {
        QFETCH(int, kind);
        const Kind& k = kKinds[kind];
        const QString image = MakeImage(k);
        Sweeper sweeper(services_, *drives_); // made before: it learns of the drive as the browser does
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.show();
        browser.OpenPath(QFile::encodeName(image).toStdString());
        QCOMPARE(services_.messages, QStringList());
        const QString drive = image + " [Image]";
        const Form1Controls& c = browser.Controls();
        QCOMPARE(QString::fromStdString(c.Drive->Drive()), drive);
        QCOMPARE(Items(c.Drive), QStringList({Path("") + " [DISK]", drive}));
        QCOMPARE(Items(sweeper.Controls().Drive), QStringList({Path("") + " [DISK]", drive}));
        QCOMPARE(QString::fromStdString(c.Dir->Path()), image);
        QCOMPARE(c.Dir->item(0)->text(), image); // the image heads its directory tree, as a drive's root does
        QCOMPARE(c.Dir->count(), 1 + c.Dir->ListCount());

        QStringList inImage, onDisk;
        Browse(browser, image, image, inImage);
        Form1 fresh(services_, *drives_, {}); // its grid hidden until its first K2000 file, as the first's was
        fresh.Load();
        fresh.show();
        Browse(fresh, disk_ + "/" + k.name, disk_ + "/" + k.name, onDisk);
        QCOMPARE(inImage, onDisk);
        QVERIFY(inImage.join('\n').contains("Grand")); // the members were shown
        QVERIFY(inImage.join('\n').contains("TOP/" + k.partitions.value(0, "") + (k.partitions.isEmpty() ? "" : "/") +
                                            "NOTK2.KRZ is not a K2000 File!"));

        // A member's path, as a swept line gives it: its drive, its directory, it selected.
        services_.messages.clear();
        const QString bank = image + (k.partitions.isEmpty() ? "" : "/p1") + "/BANK1";
        browser.OpenPath(QFile::encodeName(bank + "/PIANO.KRZ").toStdString());
        QCOMPARE(services_.messages, QStringList());
        QCOMPARE(QString::fromStdString(c.Drive->Drive()), drive);
        QCOMPARE(QString::fromStdString(c.Dir->Path()), bank);
        QCOMPARE(QString::fromStdString(c.File->FileName()), QString("PIANO.KRZ"));
        QCOMPARE(c.FileName->Caption(), bank + "/PIANO.KRZ");
        QCOMPARE(c.OBJGrid->RowText(1), QString("1\tGrand\tProgram\t120"));
        browser.OpenPath(QFile::encodeName(bank + "/GONE.KRZ").toStdString());
        QCOMPARE(services_.messages, QStringList{"Cannot open " + bank + "/GONE.KRZ: No such file or directory"});
    }

    // "Crawl Thru Disk" and "Crawl To Disk" of an image drive list the
    // unpacked tree with the image's path in place of its own, and give
    // what `krz sweep IMAGE` gives; a line leads to its member in the browser.
    void sweptAsOnDisk_data() { kinds_data(); }
    void sweptAsOnDisk()
    {
        QFETCH(int, kind);
        const Kind& k = kKinds[kind];
        const QString image = MakeImage(k);
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.OpenPath(QFile::encodeName(image).toStdString());
        Sweeper sweeper(services_, *drives_); // made after: its list has the drive from the start
        sweeper.Load();
        QCOMPARE(Items(sweeper.Controls().Drive).last(), image + " [Image]");
        sweeper.Controls().Drive->SetDrive(QFile::encodeName(image).toStdString());
        sweeper.DriveChange();
        QCOMPARE(QString::fromStdString(sweeper.Controls().Dir->Path()), image);

        QTemporaryDir elsewhere;
        const QString report = elsewhere.filePath("KRZLIST.TXT");
        services_.answers = {QFile::encodeName(report).toStdString()};
        sweeper.ToDiskClick();
        QCOMPARE(services_.messages, QStringList());
        const QByteArray written = ReadAll(report);
        const KrzRun unpacked = RunKrz({"sweep", disk_ + "/" + k.name});
        QCOMPARE(unpacked.status, 0);
        QCOMPARE(written, FromDisk(unpacked.out));
        const KrzRun swept = RunKrz({"sweep", image});
        QCOMPARE(swept.err, QByteArray());
        QCOMPARE(written, swept.out);
        QVERIFY(written.contains("\tPIANO.KRZ\r\n"));

        sweeper.EnumClick();
        QCOMPARE(services_.messages, QStringList());
        QByteArray listed;
        for (const QString& line : Lines(sweeper))
            listed += line.toUtf8() + "\r\n";
        QCOMPARE(listed, written);
        const int piano = static_cast<int>(Lines(sweeper).indexOf("\tPIANO.KRZ"));
        QVERIFY(piano > 0);
        const QString member = image + (k.partitions.isEmpty() ? "" : "/p1") + "/BANK1/PIANO.KRZ";
        QCOMPARE(QString::fromStdString(sweeper.LineFile(piano)), member);
        browser.OpenPath(sweeper.LineFile(piano + 2), 1); // an object's line: its row selected
        QCOMPARE(browser.Controls().FileName->Caption(), member);
        QCOMPARE(browser.Controls().Ocount->Caption(), QString("1 Objects"));
        QCOMPARE(services_.messages, QStringList());
    }

    // An image that cannot be read, when it is opened or once its file has
    // gone or been damaged, is a drive that cannot be read: "Error Reading
    // Drive" in either window, then the window on the system drive, and the
    // image no drive any more.
    void imageThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("where");
        QTest::newRow("damaged when opened") << "damaged before" << "browser";
        for (const char* when : {"gone", "damaged"})
            for (const char* where : {"browser", "sweep window", "sweep"})
                QTest::newRow(qPrintable(QString(when) + ", then chosen in the " + where))
                    << QString(when) << QString(where);
    }
    void imageThatCannotBeRead()
    {
        QFETCH(QString, when);
        QFETCH(QString, where);
        const QString image = MakeImage(kKinds[1]); // a zip
        if (when == "damaged before")
            fixture::WriteFile(QFile::encodeName(image).toStdString(), Noise(5000));
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.show();
        browser.OpenPath(QFile::encodeName(image).toStdString());
        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        const std::string root = QFile::encodeName(image).toStdString();
        if (when != "damaged before") {
            QCOMPARE(services_.messages, QStringList());
            browser.Controls().Drive->SetDrive(Path("").toStdString());
            browser.DriveChange();
            sweeper.Controls().Drive->SetDrive(root);
            sweeper.DriveChange();
            if (when == "gone")
                QVERIFY(QFile::remove(image));
            else
                fixture::WriteFile(root, Noise(5000));
            if (where == "browser") {
                browser.Controls().Drive->SetDrive(root);
                browser.DriveChange();
            } else if (where == "sweep window") {
                sweeper.DriveChange();
            } else {
                sweeper.EnumClick();
            }
        }
        QCOMPARE(services_.messages, QStringList{"Error Reading Drive " + image + " [Image]"});
        if (where == "browser")
            CheckOnSystemDrive(browser.Controls().Drive, browser.Controls().Dir);
        else
            CheckOnSystemDrive(sweeper.Controls().Drive, sweeper.Controls().Dir);
        QVERIFY(Lines(sweeper).isEmpty()); // no sweep
        QVERIFY(sweeper.Controls().Enum->isEnabled());
        // Gone from the lists, but from one still on it (as an unmounted drive
        // is) until another drive is picked there.
        const bool inBrowser = where == "browser";
        const QStringList systemOnly{Path("") + " [DISK]"};
        QCOMPARE(Items(inBrowser ? browser.Controls().Drive : sweeper.Controls().Drive), systemOnly);
        if (when == "damaged before" || !inBrowser)
            QCOMPARE(Items(inBrowser ? sweeper.Controls().Drive : browser.Controls().Drive), systemOnly);
    }

    // Opened again, by its path, another spelling of it or a drop, an image
    // is the one drive it was. Its tree is the one read when it was opened,
    // whatever happens to the file, until it is opened again (or its drive
    // chosen) after a change: then it is read again.
    void openedTwiceIsOneDrive()
    {
        const QString image = MakeImage(kKinds[1]); // a zip
        const QByteArray before = ReadAll(image);
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.show();
        const Form1Controls& c = browser.Controls();
        browser.OpenPath(QFile::encodeName(image).toStdString());
        browser.OpenPath("./tree/../tree/library.zip"); // relative to the working directory, the drive's root
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(image)});
        QDragEnterEvent enter(browser.rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&browser, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(browser.rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&browser, &drop);
        QCoreApplication::processEvents(); // the drop is opened once it is over
        QCOMPARE(services_.messages, QStringList());
        QCOMPARE(Items(c.Drive), QStringList({Path("") + " [DISK]", image + " [Image]"}));
        QCOMPARE(ReadAll(image), before); // nothing written
        QCOMPARE(QDir(tree_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"library.zip"});

        // Replaced by an image of one more file: the lists still show the tree read.
        auto library = Library();
        library.push_back({"NEW.KRZ", fixture::KrzBytes(Layout::single_block, {})});
        QDir(disk_).removeRecursively();
        MakeImage(kKinds[1], library);
        c.Dir->SetPath(QFile::encodeName(image + "/BANK1").toStdString());
        c.Dir->SetPath(QFile::encodeName(image).toStdString());
        QVERIFY(c.File->findItems("NEW.KRZ", Qt::MatchExactly).isEmpty());
        c.File->setCurrentRow(0);
        browser.FileClick();
        QCOMPARE(c.FileName->Caption(), image + "/A.KRZ");
        QCOMPARE(c.Ocount->Caption(), QString("3 Objects"));
        // Opened again: read again, still one drive.
        browser.OpenPath(QFile::encodeName(image).toStdString());
        QCOMPARE(c.File->findItems("NEW.KRZ", Qt::MatchExactly).size(), 1);
        QCOMPARE(Items(c.Drive), QStringList({Path("") + " [DISK]", image + " [Image]"}));
        QCOMPARE(services_.messages, QStringList());
    }

    // A path inside an image not opened yet, as `krz list` and the find
    // window name a member, opens the image as a drive and shows the member
    // with its object's row selected; below a file that is no image it is a
    // path that cannot be opened.
    void pathInsideAnImageNotOpenedYet()
    {
        const QString image = MakeImage(kKinds[2]); // a floppy
        Write("notes.txt", {'h', 'i'});
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.show();
        browser.OpenPath(QFile::encodeName(image + "/BANK1/PIANO.KRZ").toStdString(), 1);
        const Form1Controls& c = browser.Controls();
        QCOMPARE(services_.messages, QStringList());
        QCOMPARE(QString::fromStdString(c.Drive->Drive()), image + " [Image]");
        QCOMPARE(QString::fromStdString(c.Dir->Path()), image + "/BANK1");
        QCOMPARE(c.FileName->Caption(), image + "/BANK1/PIANO.KRZ");
        QCOMPARE(c.Ocount->Caption(), QString("1 Objects"));
        // As a find opens a hit: the file selected in its list, its object's row in the grid.
        const auto selected = [&] {
            const QModelIndexList rows = c.OBJGrid->selectionModel()->selectedRows();
            return QStringList{c.File->currentItem() ? c.File->currentItem()->text() : QString(),
                               rows.size() == 1 ? c.OBJGrid->RowText(rows.front().row() + 1) : QString()};
        };
        QCOMPARE(selected(), QStringList({"PIANO.KRZ", "1\tGrand\tProgram\t120"}));
        browser.OpenPath(QFile::encodeName(image + "/BANK1/deep/STRINGS.KRZ").toStdString(), 3); // the image open now
        QCOMPARE(QString::fromStdString(c.Dir->Path()), image + "/BANK1/deep");
        QCOMPARE(selected(), QStringList({"STRINGS.KRZ", "1\tGamma\tSample\t60"}));
        browser.OpenPath(QFile::encodeName(Path("notes.txt/A.KRZ")).toStdString());
        QCOMPARE(services_.messages, QStringList{"Cannot open " + Path("notes.txt/A.KRZ") + ": Not a directory"});
        QCOMPARE(Items(c.Drive), QStringList({Path("") + " [DISK]", image + " [Image]"}));
    }

    // A file that is neither a K2000 file nor an image is shown as a file
    // that is not a K2000 file, whatever its name; a K2000 file is one,
    // whatever its name. Neither becomes a drive.
    void filesThatAreNoImages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("count");
        QTest::newRow("text") << "notes.txt" << QByteArray("some notes") << "Not a K2000 File!";
        QTest::newRow("text named as a disk image") << "notes.img" << QByteArray("some notes") << "Not a K2000 File!";
        QTest::newRow("zeros, which read as an empty tar archive")
            << "BLANK.BIN" << QByteArray(10240, '\0') << "Not a K2000 File!";
        const Data k2000 = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}});
        QTest::newRow("a K2000 file named as a disk image")
            << "PIANO.IMG" << QByteArray(reinterpret_cast<const char*>(k2000.data()), std::ssize(k2000)) << "1 Objects";
    }
    void filesThatAreNoImages()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, count);
        Write(name, Data(bytes.begin(), bytes.end()));
        Form1 browser(services_, *drives_, {});
        browser.Load();
        browser.show();
        browser.OpenPath(QFile::encodeName(Path(name)).toStdString());
        const Form1Controls& c = browser.Controls();
        QCOMPARE(c.Ocount->Caption(), count);
        QCOMPARE(c.FileName->Caption(), Path(name));
        QCOMPARE(services_.messages,
                 count == "1 Objects" ? QStringList() : QStringList{Path(name) + " is not a K2000 File!"});
        QCOMPARE(Items(c.Drive), QStringList{Path("") + " [DISK]"});
    }
};

QTEST_MAIN(ImageDrivesTest)
#include "test_image_drives.moc"
