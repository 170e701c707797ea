/*
 * Keeps up to one window of each kind and makes it on request. The QPointers become null when
 * their window is deleted, which is how a closed window is noticed and made anew. SetFactories
 * must come before the first request, as calling an empty factory throws.
 */
#include "windows/toolkit/window_registry.h"

#include <QApplication>

void WindowRegistry::SetFactories(Factory browser, Factory sweeper, Factory finder)
{
    browserFactory_ = std::move(browser);
    sweeperFactory_ = std::move(sweeper);
    finderFactory_ = std::move(finder);
}

void WindowRegistry::Show(QWidget* window)
{
    // Closing would otherwise only hide the window, and its pointer would stay set.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

QWidget* WindowRegistry::OpenBrowser()
{
    if (!browser_) {
        browser_ = browserFactory_();
        Show(browser_);
    }
    return browser_;
}

QWidget* WindowRegistry::BringBrowserToFront()
{
    QWidget* browser = OpenBrowser();
    ToFront(browser);
    return browser;
}

void WindowRegistry::Open(QPointer<QWidget>& kept, const Factory& factory)
{
    if (!kept) {
        kept = factory();
        Show(kept);
        return;
    }
    ToFront(kept);
}

void WindowRegistry::OpenSweeper() { Open(sweeper_, sweeperFactory_); }

void WindowRegistry::OpenFinder() { Open(finder_, finderFactory_); }

void WindowRegistry::ToFront(QWidget* window)
{
    // Raising alone does not bring back a minimized window.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    QApplication::alert(window);
}
