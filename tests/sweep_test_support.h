#pragma once

// Helpers of the sweep window's tests.

#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// A sweep window on a fresh temporary drive, for the tests' init().
class SweepTestBase : public QObject, public TestDrives {
protected:
    std::unique_ptr<Sweeper> sweeper_;

    void StartSweeper()
    {
        sweeper_.reset();
        StartDrives();
        sweeper_ = std::make_unique<Sweeper>(services_, *drives_);
        sweeper_->YieldInterval = {}; // events at every yield point, as the tests count them
        sweeper_->Load();
        sweeper_->show();
    }
};

// The lines of the sweep window's list.
inline QStringList Lines(const Sweeper& sweeper)
{
    QStringList lines;
    const ListBox* list = sweeper.Controls().KRZList;
    for (int i = 0; i < list->ListCount(); ++i)
        lines << QString::fromStdString(list->List(i));
    return lines;
}

// Runs `action` at the sweep's n-th yield to the event loop (1 = the first).
inline void AtYield(int n, std::function<void()> action)
{
    if (n <= 1) {
        QTimer::singleShot(0, std::move(action));
        return;
    }
    QTimer::singleShot(0, [n, action = std::move(action)]() mutable { AtYield(n - 1, std::move(action)); });
}

inline void DuringSweep(std::function<void()> action) { AtYield(1, std::move(action)); }
