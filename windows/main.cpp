// krzsweeper: the desktop tool. One browser window at start; its "Sweeper"
// button opens the one sweep window beside it; the program ends when the
// last window closes.
#include "browser/form1.h"
#include "windows/drives.h"
#include "windows/services.h"
#include "windows/window_factories.h"
#include "windows/window_registry.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("krzsweeper");
    QApplication::setApplicationDisplayName("Sweeper");
    QApplication::setWindowIcon(QIcon(":/pictures/icon.png"));

    DesktopServices services;
    Drives drives(services);
    WindowRegistry registry;
    SetWindowFactories(registry, services, drives);
    auto* browser = static_cast<Form1*>(registry.OpenBrowser());
    browser->Controls().Drive->setFocus();
    return app.exec();
}
