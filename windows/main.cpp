// krzsweeper: the desktop tool. One browser window at start; its "Sweeper"
// button opens the one sweep window over the browser's top-left corner; the
// program ends when the last window closes.
#include "windows/drives.h"
#include "windows/services.h"
#include "windows/window_factories.h"
#include "windows/window_registry.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    NameProgram(KRZ_VERSION);

    DesktopServices services;
    Drives drives(services);
    WindowRegistry registry;
    SetWindowFactories(registry, services, drives);
    registry.OpenBrowser();
    return app.exec();
}
