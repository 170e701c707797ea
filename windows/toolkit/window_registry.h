#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// At most one browser window, one sweep window and one find window. Each is
// created by its factory (which also delivers the window's load event),
// destroyed when it is closed, and created anew on the next request after
// that.
class WindowRegistry {
public:
    using Factory = std::function<QWidget*()>;

    void SetFactories(Factory browser, Factory sweeper, Factory finder);

    // Creates and shows the browser window; returns it.
    QWidget* OpenBrowser();
    // The same, and brings it to the front: restored, raised and activated
    // (where the desktop refuses that, it marks the window as asking for
    // attention).
    QWidget* BringBrowserToFront();
    // Shows the sweep window without waiting for it: creates it when there
    // is none, else brings it to the front.
    void OpenSweeper();
    // The same for the find window.
    void OpenFinder();

    QWidget* Browser() const { return browser_; }
    QWidget* Sweeper() const { return sweeper_; }
    QWidget* Finder() const { return finder_; }

private:
    static void Show(QWidget* window);
    static void ToFront(QWidget* window);
    // Shows the window `kept` holds, made by `factory` when there is none.
    static void Open(QPointer<QWidget>& kept, const Factory& factory);
    Factory browserFactory_, sweeperFactory_, finderFactory_;
    QPointer<QWidget> browser_, sweeper_, finder_;
};
