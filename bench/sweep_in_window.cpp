// Starts the sweep window offscreen, clicks "Crawl To Disk" with REPORT as
// the report's name, and says how long the window took to come up and how
// long the sweep took from the click to its last line, for measuring a
// user's first sweep from outside (bench_first_sweep, time, peak memory):
//   build/bench/sweep_in_window DIR REPORT
//   /usr/bin/time -v build/bench/sweep_in_window DIR KRZLIST.TXT
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include "windows/toolkit/toolkit_threads.h"

#include <QApplication>
#include <QPushButton>

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

std::int64_t Now(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// When this process started, on CLOCK_BOOTTIME (to the kernel's clock tick).
std::int64_t ProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2)); // the name may hold spaces
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return static_cast<std::int64_t>(std::stoll(field) * (1000000000 / ::sysconf(_SC_CLK_TCK)));
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t started = ProcessStart();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StartToolkitThreads(); // as the program starts: with few threads the toolkit keeps its own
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
    QCoreApplication::processEvents(); // the window as the user sees it before the click

    const std::int64_t clickedBoot = Now(CLOCK_BOOTTIME);
    const std::int64_t clicked = Now(CLOCK_MONOTONIC);
    sweeper.Controls().ToDisk->click(); // returns when the sweep has ended
    QCoreApplication::processEvents();  // the last line painted
    const std::int64_t lastLine = Now(CLOCK_MONOTONIC);

    for (const QString& message : services.messages)
        std::cerr << "sweep_in_window: " << message.toStdString() << '\n';
    std::cout << std::fixed << std::setprecision(1) << "start-up: " << Ms(clickedBoot - started) << " ms (from the process's start, to the kernel's clock tick)\n"
              << "click to last line: " << Ms(lastLine - clicked) << " ms\n"
              << sweeper.Controls().KRZList->ListCount() << " lines in the list\n"
              << "clicked at: " << clicked << " ns\n"
              << "last line at: " << lastLine << " ns\n";
    return services.messages.isEmpty() ? 0 : 1;
}
