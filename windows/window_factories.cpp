/*
 * Supplies the registry with three callbacks that build the browser, sweep and find windows, and
 * sets the program's identity in Qt. The windows never hold each other: every jump between them
 * goes through the registry, looked up at the moment of the click or key press. The callbacks
 * refer to the registry, services and drives, so these must outlive them.
 */
#include "windows/window_factories.h"

#include "browser/form1.h"
#include "finder/finder.h"
#include "sweeper/sweeper.h"
#include "windows/toolkit/window_registry.h"

#include <QApplication>
#include <QShortcut>

namespace {

// Ctrl+F in a window opens the find window, made or brought to the front.
void FindFrom(QWidget* window, WindowRegistry& registry)
{
    // The window is the shortcut's parent and the connection's context, so both end with it.
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window), &QShortcut::activated, window,
                     [&registry] { registry.OpenFinder(); });
}

// The cast is unchecked and relies on the browser factory below making a Form1.
Form1* BrowserInFront(WindowRegistry& registry) { return static_cast<Form1*>(registry.BringBrowserToFront()); }

} // namespace

void SetWindowFactories(WindowRegistry& registry, Services& services, Drives& drives, const FinderSettings& finder)
{
    registry.SetFactories(
        [&] {
            auto* browser = new Form1(services, drives, [&registry] { registry.OpenSweeper(); });
            FindFrom(browser, registry);
            browser->Load();
            return browser;
        },
        [&] {
            auto* sweeper = new Sweeper(services, drives);
            // A swept file opens in the browser, made or brought to the front.
            sweeper->ShowFile = [&registry](const std::string& path, int object) {
                BrowserInFront(registry)->OpenPath(path, object);
            };
            FindFrom(sweeper, registry);
            sweeper->Load();
            return sweeper;
        },
        [&registry, &services, &drives, finder] {
            // `finder` is captured by copy because the default argument is a temporary that dies
            // when SetWindowFactories returns.
            auto* window = new Finder(services, finder);
            window->OpenFile = [&registry](const std::string& path, int entry) {
                BrowserInFront(registry)->OpenPath(path, entry);
            };
            // The browser's drive, or without a browser the one it would open on.
            window->BrowserDrive = [&registry, &drives]() -> std::optional<Volume> {
                const auto* browser = static_cast<const Form1*>(registry.Browser());
                const Volume* volume = drives.FindByText(browser ? browser->Controls().Drive->Drive() : drives.StartDrive());
                // Copies the volume out of the pointer; a drive text that matches nothing gives an
                // empty optional.
                return volume ? std::optional<Volume>(*volume) : std::nullopt;
            };
            return window;
        });
}

void NameProgram(const QString& version)
{
    QApplication::setApplicationName("krzsweeper");
    QApplication::setApplicationVersion(version);
    // Qt wants the desktop entry's name without its ".desktop" suffix.
    QApplication::setDesktopFileName("krzsweeper");
}
