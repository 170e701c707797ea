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

constexpr qsizetype kHead = 5; // the path's length, then what else is wanted

QByteArray Request(const StartRequest& start)
{
    QByteArray request(kHead, '\0');
    qToBigEndian(static_cast<std::uint32_t>(start.path.size()), request.data());
    request[4] = start.find ? 1 : 0;
    request.append(start.path.data(), static_cast<qsizetype>(start.path.size()));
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

RunningProgram::Outcome RunningProgram::HandOverOrListen(const StartRequest& request)
{
    if (socket_.isEmpty() || request.path.size() > kLongestPath)
        return Outcome::alone;
    QLockFile lock(socket_ + ".lock");
    if (!lock.tryLock(kAnswerMilliseconds))
        return Outcome::alone;
    QLocalSocket running;
    running.connectToServer(socket_);
    if (running.waitForConnected(kAnswerMilliseconds)) {
        running.write(Request(request));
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
            char head[kHead];
            const qint64 have = start->peek(head, kHead);
            if (have < 4)
                return;
            // A request longer than any path, or one that asks for what there is not, is refused unread.
            if (qFromBigEndian<std::uint32_t>(head) > kLongestPath || (have == kHead && head[4] != 0 && head[4] != 1)) {
                start->abort();
                return;
            }
            const std::uint32_t length = qFromBigEndian<std::uint32_t>(head);
            if (have < kHead || start->bytesAvailable() - kHead < length)
                return;
            start->read(kHead);
            StartRequest request{start->read(length).toStdString(), head[4] == 1};
            start->write("1");
            start->flush();
            // Opened once the answer is out: opening may show a message box.
            QTimer::singleShot(0, server_.get(), [this, request = std::move(request)] {
                if (Opened)
                    Opened(request);
            });
        });
    }
}
