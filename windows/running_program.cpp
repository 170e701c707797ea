#include "windows/running_program.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cstdint>

namespace {

constexpr int kAnswerMilliseconds = 5000; // a running program busy for longer is left alone
constexpr std::uint32_t kLongestPath = 1 << 20;

QByteArray Request(const std::string& path)
{
    QByteArray request(4, '\0');
    qToBigEndian(static_cast<std::uint32_t>(path.size()), request.data());
    request.append(path.data(), static_cast<qsizetype>(path.size()));
    return request;
}

// The display the windows open on, so that a start on another one opens its own.
QString DisplayName()
{
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty()) {
            QString safe;
            for (const QChar c : value)
                safe += c.isLetterOrNumber() ? c : QChar('_');
            return safe;
        }
    return qEnvironmentVariable("QT_QPA_PLATFORM", "none");
}

} // namespace

QString RunningProgram::SocketPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir(runtime).exists())
        return {};
    return QDir(runtime).filePath("krzsweeper." + DisplayName() + ".socket");
}

RunningProgram::RunningProgram(QString socket) : socket_(std::move(socket)) {}

RunningProgram::~RunningProgram() = default;

RunningProgram::Outcome RunningProgram::HandOverOrListen(const std::string& path)
{
    if (socket_.isEmpty() || path.size() > kLongestPath)
        return Outcome::alone;
    QLockFile lock(socket_ + ".lock");
    if (!lock.tryLock(kAnswerMilliseconds))
        return Outcome::alone;
    QLocalSocket running;
    running.connectToServer(socket_);
    if (running.waitForConnected(kAnswerMilliseconds)) {
        running.write(Request(path));
        if (running.waitForBytesWritten(kAnswerMilliseconds) && running.waitForReadyRead(kAnswerMilliseconds) &&
            running.read(1) == "1")
            return Outcome::handedOver;
        return Outcome::unanswered; // this start goes on on its own
    }
    // No program listens; what is left there is the socket of one that ended.
    QLocalServer::removeServer(socket_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket_)) {
        server_.reset();
        return Outcome::alone;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { Accept(); });
    return Outcome::listening;
}

void RunningProgram::Accept()
{
    while (QLocalSocket* start = server_->nextPendingConnection()) {
        // A start that says nothing within the bound is let go.
        QTimer::singleShot(kAnswerMilliseconds, start, [start] { start->abort(); });
        QObject::connect(start, &QLocalSocket::disconnected, start, &QObject::deleteLater);
        QObject::connect(start, &QLocalSocket::readyRead, start, [this, start] {
            if (start->bytesAvailable() < 4)
                return;
            std::uint32_t length = 0;
            start->peek(reinterpret_cast<char*>(&length), 4);
            length = qFromBigEndian(length);
            if (length > kLongestPath) {
                start->abort();
                return;
            }
            if (start->bytesAvailable() - 4 < length)
                return;
            start->read(4);
            const QByteArray path = start->read(length);
            start->write("1");
            start->flush();
            // Opened once the answer is out: opening may show a message box.
            QTimer::singleShot(0, server_.get(), [this, opened = path.toStdString()] {
                if (Opened)
                    Opened(opened);
            });
        });
    }
}
