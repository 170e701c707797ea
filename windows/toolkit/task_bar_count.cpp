/*
 * Polls a count by timer and broadcasts it as a D-Bus signal when it differs from the last one.
 * sent_ holds that last count, or -1 while there is none.
 */
#include "windows/toolkit/task_bar_count.h"

#include "windows/toolkit/toolkit_threads.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

constexpr int kIntervalMilliseconds = 250;

} // namespace

TaskBarCount::TaskBarCount(QObject* parent, std::function<std::int64_t()> count)
    : QObject(parent), count_(std::move(count))
{
    timer_.setInterval(kIntervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (const std::int64_t now = count_(); now != sent_)
            Send(now, true);
    });
}

void TaskBarCount::Start()
{
    // No real count is -1, so the first tick sends even a count of 0.
    sent_ = -1;
    timer_.start();
}

void TaskBarCount::Stop()
{
    timer_.stop();
    // Hides the count only if a tick has passed one on since Start.
    if (sent_ >= 0)
        Send(sent_, false);
    sent_ = -1;
}

void TaskBarCount::Send(std::int64_t count, bool visible)
{
    // Noted before the bus is checked, so without a bus an unchanged count is not tried again at
    // each tick.
    sent_ = count;
    if (!SessionBusAllowed())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal("/com/canonical/unity/launcherentry/krzsweeper",
                                                     "com.canonical.Unity.LauncherEntry", "Update");
    update << QString("application://krzsweeper.desktop")
           << QVariantMap{{"count", QVariant::fromValue<qint64>(count)}, {"count-visible", visible}};
    bus.send(update);
}
