// Opens FILE in the browser window, offscreen, as a click on it does, and
// prints how long until the window takes events again with the file shown
// and painted; for measuring the browser from outside (time, peak memory):
//   /usr/bin/time -v build/bench/open_in_browser DIR FILE
// The memory benchmark runs it (bench_memory).
#include "browser/form1.h"
#include "test_drives.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <iostream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: open_in_browser DIR FILE\n";
        return 2;
    }
    TestDrives disk;
    disk.OfferDrive({}, argv[1]);
    disk.ReadDrives();
    Form1 form(disk.services_, *disk.drives_, {});
    form.Load();
    form.show();
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    form.OpenPath(argv[2]);
    form.repaint();
    QTimer::singleShot(0, &app, [&] {
        const std::chrono::duration<double, std::milli> busy = std::chrono::steady_clock::now() - start;
        std::cout << "responsive_ms " << busy.count() << "\nrows " << form.Controls().OBJGrid->Rows() << "\n";
        app.quit();
    });
    app.exec();
    for (const QString& message : disk.services_.messages)
        std::cerr << "open_in_browser: " << message.toStdString() << '\n';
    return disk.services_.messages.isEmpty() ? 0 : 1;
}
