#include "windows/toolkit/window_registry.h"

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

void WindowRegistry::OpenSweeper()
{
    if (!sweeper_) {
        sweeper_ = sweeperFactory_();
        Show(sweeper_);
        return;
    }
    sweeper_->showNormal();
    sweeper_->raise();
    sweeper_->activateWindow();
}
