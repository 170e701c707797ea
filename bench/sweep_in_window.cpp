// Runs one "Crawl To Disk" of DIR into REPORT in the sweep window, offscreen,
// for measuring a whole sweep from outside (time, peak memory):
//   /usr/bin/time -v build/bench/sweep_in_window DIR REPORT
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: sweep_in_window DIR REPORT\n";
        return 2;
    }
    TestDrives disk;
    disk.OfferDrive({}, argv[1]);
    disk.ReadDrives();
    FakeServices& services = disk.services_;
    services.answers = {std::string(argv[2])};
    Drives& drives = *disk.drives_;
    Sweeper sweeper(services, drives);
    sweeper.Load();
    sweeper.show();
    sweeper.ToDiskClick();
    for (const QString& message : services.messages)
        std::cerr << "sweep_in_window: " << message.toStdString() << '\n';
    std::cout << sweeper.Controls().KRZList->ListCount() << " lines in the list\n";
    return services.messages.isEmpty() ? 0 : 1;
}
