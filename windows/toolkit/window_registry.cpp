#include "windows/toolkit/window_registry.h"

#include <QApplication>

void WindowRegistry::SetFactories(Factory browser, Factory sweeper)
{
    browserFactory_ = std::move(browser);
    sweeperFactory_ = std::move(sweeper);
}

void WindowRegistry::Show(QWidget* window)
{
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

void WindowRegistry::OpenSweeper()
{
    if (!sweeper_) {
        sweeper_ = sweeperFactory_();
        Show(sweeper_);
        return;
    }
    ToFront(sweeper_);
}

void WindowRegistry::ToFront(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    QApplication::alert(window);
}
