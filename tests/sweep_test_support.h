#pragma once

// Helpers of the sweep window's tests.

#include "fake_services.h"
#include "krz_fixture.h"
#include "sweeper/sweeper.h"
#include "windows/drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

// A sweep window on a fresh temporary drive, for the tests' init().
class SweepTestBase : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> drive_;
    FakeServices services_;
    std::unique_ptr<Drives> drives_;
    std::unique_ptr<Sweeper> sweeper_;

    void StartSweeper()
    {
        drive_ = std::make_unique<QTemporaryDir>();
        services_ = FakeServices();
        services_.volumes = {{drive_->path().toStdString(), {}}};
        drives_ = std::make_unique<Drives>(services_);
        sweeper_ = std::make_unique<Sweeper>(services_, *drives_);
        sweeper_->Load();
        sweeper_->show();
    }

    QString Path(const QString& name) const { return drive_->filePath(name); }

    void Write(const QString& name, const fixture::Bytes& bytes)
    {
        QDir().mkpath(QFileInfo(Path(name)).path());
        fixture::WriteFile(Path(name).toStdString(), bytes);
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
