#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// At most one browser window and one sweep window. Each is created by its
// factory (which also delivers the window's load event), destroyed when it
// is closed, and created anew on the next request after that.
class WindowRegistry {
public:
    using Factory = std::function<QWidget*()>;

    void SetFactories(Factory browser, Factory sweeper);

    // Creates and shows the browser window; returns it.
    QWidget* OpenBrowser();
    // The same, and brings it to the front: restored, raised and activated
    // (where the desktop refuses that, it marks the window as asking for
    // attention).
    QWidget* BringBrowserToFront();
    // Shows the sweep window without waiting for it: creates it when there
    // is none, else brings it to the front.
    void OpenSweeper();

    QWidget* Browser() const { return browser_; }
    QWidget* Sweeper() const { return sweeper_; }

private:
    static void Show(QWidget* window);
    static void ToFront(QWidget* window);
    Factory browserFactory_, sweeperFactory_;
    QPointer<QWidget> browser_, sweeper_;
};
