// Takes the README's screenshots from the program itself, offscreen:
//   QT_QPA_PLATFORM=offscreen build/tests/make_screenshots docs
#include "browser/form1.h"
#include "catalogue/catalogue_add.h"
#include "dark_palette.h"
#include "disk_image_fixture.h"
#include "finder/finder.h"
#include "krz_fixture.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

// Builds a small world of sample files in temporary directories, drives the real windows over it
// and saves what they draw as PNG files in the directory given. The browser and the sweeper come
// first, on a directory offered as a drive, then the browser on two disk images, and last the
// finder on a catalogue filled from the drive and the images. The stages share one set of services
// and drives, so a message raised in any of them is still on record at the end, where it decides
// the exit status.
int main(int argc, char** argv)
{
    // Comes before the argument check because QApplication takes the options it knows out of argc
    // and argv: "-platform offscreen docs" still leaves argc at 2.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: make_screenshots DIRECTORY\n";
        return 2;
    }
    // Made absolute now, since the working directory changes below and a relative "docs" would
    // then be looked for inside K2000/PIANOS.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    TestDrives disk;
    disk.OfferDrive("SAMPLES");
    QDir().mkpath(disk.Path("K2000/DRUMS"));
    using fixture::Object;
    disk.Write("K2000/PIANOS/GRAND.KRZ",
               fixture::KrzBytes(fixture::Layout::single_block,
                                 {{0x9001, 120, "Grand Piano"}, {0x9401, 300, "Grand Map"},
                                  {0x9801, 96, "Grand C2"}, {0x9802, 96, "Grand C4"}, {0x9803, 96, "Grand C6"},
                                  {0x7130, 64, "Concert Hall"}, {0x6411, 40, "Pedal Macro"}},
                                 2400000));
    disk.Write("K2000/PIANOS/EPIANO.KRZ",
               fixture::KrzBytes(fixture::Layout::block_per_object,
                                 {{0x9002, 120, "Tine Piano"}, {0x9804, 96, "Tine C3"}}, 800000));
    disk.Write("K2000/DRUMS/KIT1.KRZ",
               fixture::KrzBytes(fixture::Layout::single_block,
                                 {{0x9010, 120, "Rock Kit"}, {0x9410, 200, "Kit Map"}, {0x9810, 96, "Kick"},
                                  {0x9811, 96, "Snare"}},
                                 1200000));
    // Set before the drives are read and the windows are made, so that none of them sees the
    // directory the tool was started in.
    QDir::setCurrent(disk.Path("K2000/PIANOS"));
    disk.ReadDrives();
    FakeServices& services = disk.services_;
    // Taken after ReadDrives, which makes a new Drives object each time; another call would leave
    // this reference and the windows using it dangling.
    Drives& drives = *disk.drives_;

    // In the toolkit's own colours, then in a dark theme's: the texts on the
    // layouts' white and grey keep their colours, the rest follows the theme.
    for (const bool dark : {false, true}) {
        // Set before the windows of this round are made; each round makes new ones, so nothing
        // carries over from the other palette.
        QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
        const QString suffix = dark ? "-dark" : "";

        Form1 browser(services, drives, {});
        browser.Load();
        browser.show();
        if (!dark)
            browser.grab().save(out + "/browser-start.png");
        // Choosing a row from code is no mouse click, so the click's handler is called directly.
        browser.Controls().File->setCurrentRow(1);
        browser.FileClick();
        browser.grab().save(out + "/browser" + suffix + ".png");

        Sweeper sweeper(services, drives);
        sweeper.Load();
        sweeper.show();
        sweeper.EnumClick();
        QEventLoop settle; // let the list show its last lines
        // The timer is armed before exec(), which blocks until quit() ends it after 200 ms.
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        sweeper.grab().save(out + "/sweeper" + suffix + ".png");
    }
    // A floppy image and a drive image of two partitions, opened as drives.
    QApplication::setPalette(QApplication::style()->standardPalette());
    // Must outlive the blocks below: the files of the third image are put here much later.
    QTemporaryDir source; // the files copied into them
    const auto put = [&](const QString& path, const fixture::Bytes& bytes) {
        QDir().mkpath(QFileInfo(source.filePath(path)).path());
        fixture::WriteFile(QFile::encodeName(source.filePath(path)).toStdString(), bytes);
    };
    using fixture::Layout;
    put("floppy/STRINGS.KRZ", fixture::KrzBytes(Layout::single_block,
                                                {{0x9020, 120, "Warm Strings"}, {0x9420, 200, "Strings Map"},
                                                 {0x9820, 96, "Violins C3"}, {0x9821, 96, "Violins C5"},
                                                 {0x9822, 96, "Cellos C2"}, {0x7131, 64, "Large Room"}},
                                                600000));
    put("floppy/PAD.KRZ", fixture::KrzBytes(Layout::block_per_object, {{0x9021, 120, "Glass Pad"}, {0x9823, 96, "Glass C4"}},
                                            300000));
    put("floppy/BRASS.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9022, 120, "Brass Section"}}, 200000));
    put("scsi/p1/DRUMS/KIT1.KRZ",
        fixture::KrzBytes(Layout::single_block,
                          {{0x9010, 120, "Rock Kit"}, {0x9410, 200, "Kit Map"}, {0x9810, 96, "Kick"},
                           {0x9811, 96, "Snare"}, {0x9812, 96, "Hi-Hat"}},
                          1200000));
    put("scsi/p1/DRUMS/KIT2.KRZ", fixture::KrzBytes(Layout::block_per_object, {{0x9011, 120, "Jazz Kit"}}, 900000));
    put("scsi/p1/PIANOS/GRAND.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 120, "Grand Piano"}}, 2400000));
    put("scsi/p2/SETUPS/GIG.KRZ", fixture::KrzBytes(Layout::single_block, {{0x6801, 300, "Gig Setup"}}));
    QTemporaryDir images(QDir::tempPath() + "/k2000-XXXXXX"); // a short path, so that the drive text fits its list
    const std::string floppy = QFile::encodeName(images.filePath("DISK07.IMG")).toStdString();
    const std::string scsi = QFile::encodeName(images.filePath("SCSI.IMG")).toStdString();
    // Gives the image writers the full path of a folder under `source`; the put() calls for that
    // folder have to come first.
    const auto from = [&](const QString& path) { return QFile::encodeName(source.filePath(path)).toStdString(); };
    disk_image_fixture::WriteFileSystemImage(floppy, {12, 1440, from("floppy"), 0, "FLOPPY07", "07070707"});
    // The folders go in partition order, so scsi/p1 with DRUMS and PIANOS fills the first
    // partition and scsi/p2 with SETUPS the second.
    disk_image_fixture::WritePartitionedImage(scsi, disk_image_fixture::Table::mbr,
                                              {{16, 8192, from("scsi/p1"), 1}, {12, 2048, from("scsi/p2"), 0}});
    {
        Form1 browser(services, drives, {});
        browser.Load();
        browser.show();
        browser.OpenPath(floppy);
        browser.Controls().File->setCurrentRow(2);
        browser.FileClick();
        browser.grab().save(out + "/browser-floppy.png");
        // The path runs on past the image's own file name into its first partition, and down to
        // one file there.
        browser.OpenPath(scsi + "/p1/DRUMS/KIT1.KRZ");
        browser.grab().save(out + "/browser-drive-image.png");
    }
    // The find window on a catalogue of the drive, the floppy image and a
    // floppy whose image is gone, in both palettes.
    FinderSettings catalogue;
    catalogue.catalogue = QFile::encodeName(images.filePath("catalogue.sqlite")).toStdString();
    // Names a file that nothing here creates, so the mounts of the machine taking the screenshots
    // do not come in through it.
    catalogue.tables.mountInfo = QFile::encodeName(images.filePath("no-mountinfo")).toStdString();
    put("gone/PADS.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9030, 120, "String Pad"}, {0x9830, 96, "Pad C4"}}));
    const std::string gone = QFile::encodeName(images.filePath("DISK08.IMG")).toStdString();
    disk_image_fixture::WriteFileSystemImage(gone, {12, 1440, from("gone"), 0, "FLOPPY08", "08080808"});
    // Each root is added through a writer of its own, closed before the next opens the same
    // catalogue and before the finder reads it. The third image must still exist here to be read.
    for (const std::string& root : {disk.Root() + "/K2000", floppy, gone}) {
        CatalogueForWriting writing(catalogue.catalogue, 1000);
        AddOptions options;
        options.tables = catalogue.tables;
        AddAndPlace(writing, root, options);
    }
    // Only now is the image deleted: its files stay in the catalogue while the image itself can no
    // longer be opened.
    QFile::remove(QFile::decodeName(gone.c_str()));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
        Finder finder(services, catalogue);
        finder.show();
        // These letters occur in names from all three roots: "Tine Piano" on the drive, "Warm
        // Strings" on the floppy and "String Pad" on the deleted one.
        finder.Controls().FindText->setText("in");
        // The search needs the event loop to go on, so events are handled until it ends; selecting
        // a row sooner could find the list not yet filled.
        while (finder.Searching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        finder.Controls().Found->selectRow(1);
        // Written by hand, as the catalogue was filled without this window. The figures fit the
        // floppy made above: STRINGS.KRZ has 6 objects, PAD.KRZ 2 and BRASS.KRZ 1, which makes 9
        // in 3 files.
        finder.Controls().AddNote->SetCaption("FLOPPY07: 3 files, 9 objects (3 read, 0 unchanged, 0 removed)");
        finder.grab().save(out + "/finder" + (dark ? "-dark" : "") + ".png");
    }
    // The services only record messages and show no box, so they are printed here, and a single
    // one makes the run end with 1.
    for (const QString& message : services.messages)
        std::cerr << "message: " << message.toStdString() << '\n';
    return services.messages.isEmpty() ? 0 : 1;
}
