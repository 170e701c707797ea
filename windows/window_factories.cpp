#include "windows/window_factories.h"

#include "browser/form1.h"
#include "sweeper/sweeper.h"
#include "windows/toolkit/window_registry.h"

#include <QApplication>

void SetWindowFactories(WindowRegistry& registry, Services& services, Drives& drives)
{
    registry.SetFactories(
        [&] {
            auto* browser = new Form1(services, drives, [&registry] { registry.OpenSweeper(); });
            browser->Load();
            return browser;
        },
        [&] {
            auto* sweeper = new Sweeper(services, drives);
            // A swept file opens in the browser, made or brought to the front.
            sweeper->ShowFile = [&registry](const std::string& path, int object) {
                static_cast<Form1*>(registry.BringBrowserToFront())->OpenPath(path, object);
            };
            sweeper->Load();
            return sweeper;
        });
}

void NameProgram(const QString& version)
{
    QApplication::setApplicationName("krzsweeper");
    QApplication::setApplicationVersion(version);
    QApplication::setDesktopFileName("krzsweeper");
}
