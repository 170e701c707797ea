// Takes the README's screenshots from the program itself, offscreen:
//   QT_QPA_PLATFORM=offscreen build/tests/make_screenshots docs
#include "browser/form1.h"
#include "dark_palette.h"
#include "krz_fixture.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QStyle>
#include <QTimer>

#include <iostream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: make_screenshots DIRECTORY\n";
        return 2;
    }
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
    QDir::setCurrent(disk.Path("K2000/PIANOS"));
    disk.ReadDrives();
    FakeServices& services = disk.services_;
    Drives& drives = *disk.drives_;

    // In the toolkit's own colours, then in a dark theme's: the texts on the
    // layouts' white and grey keep their colours, the rest follows the theme.
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
        const QString suffix = dark ? "-dark" : "";

        Form1 browser(services, drives, {});
        browser.Load();
        browser.show();
        if (!dark)
            browser.grab().save(out + "/browser-start.png");
        browser.Controls().File->setCurrentRow(1);
        browser.FileClick();
        browser.grab().save(out + "/browser" + suffix + ".png");

        Sweeper sweeper(services, drives);
        sweeper.Load();
        sweeper.show();
        sweeper.EnumClick();
        QEventLoop settle; // let the list show its last lines
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        sweeper.grab().save(out + "/sweeper" + suffix + ".png");
    }
    for (const QString& message : services.messages)
        std::cerr << "message: " << message.toStdString() << '\n';
    return services.messages.isEmpty() ? 0 : 1;
}
