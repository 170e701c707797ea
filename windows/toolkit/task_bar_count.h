#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

// A count shown on the program's task bar entry, where the desktop shows
// one (a launcher entry's count, sent over the session bus as Plasma's and
// Unity's task bars read it): while it runs, the count is read every
// Interval and sent when it has changed. Without a session bus, or with no
// thread to spare for one, nothing is sent.
class TaskBarCount : public QObject {
    Q_OBJECT
public:
    TaskBarCount(QObject* parent, std::function<std::int64_t()> count);

    void Start();
    void Stop(); // the count goes from the task bar
    void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }

private:
    void Send(std::int64_t count, bool visible);
    std::function<std::int64_t()> count_;
    QTimer timer_;
    std::int64_t sent_ = -1;
};
