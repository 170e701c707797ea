#pragma once

// A desktop for tests that start the program as another process: an X
// server of their own (Xvfb) and a session bus that every user may join,
// each ended with the object that started it.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/syscall.h>

// Whether a process's main thread waits for events: it has started and has
// nothing left to do, painting included.
inline bool WaitsForEvents(qint64 pid)
{
    QFile call(QString("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const long number = call.readAll().split(' ').value(0).toLong();
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

class TestProcess {
public:
    ~TestProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

protected:
    // Starts `program` and reads the first line it prints; empty when it
    // cannot be started or prints nothing within a bound.
    QString StartAndReadLine(const QString& program, const QStringList& arguments)
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return {};
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, arguments);
        if (!process_.waitForStarted())
            return {};
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            if (!process_.waitForReadyRead(10000))
                return {};
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    QProcess process_;
};

// Xvfb on a display number it picks itself, open to every user.
class TestXServer : public TestProcess {
public:
    TestXServer()
    {
        const QString number =
            StartAndReadLine("Xvfb", {"-displayfd", "1", "-ac", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!number.isEmpty())
            display_ = ":" + number;
    }
    // ":N", or empty when there is no X server.
    const QString& Display() const { return display_; }

private:
    QString display_;
};

// A session bus as the desktop has one, which processes of every user may join.
class TestSessionBus : public TestProcess {
public:
    TestSessionBus()
    {
        // Its socket is reached through the folder by every user.
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile config(dir_.filePath("session.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:tmpdir=" +
                     QFile::encodeName(dir_.path()) +
                     "</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        address_ = StartAndReadLine("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
    }
    // The bus's address, or empty when there is none.
    const QString& Address() const { return address_; }

private:
    QTemporaryDir dir_;
    QString address_;
};
