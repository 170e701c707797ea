#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <string>

// One running program per user and display: a second start hands its path
// to the first, which opens it in its browser window, and ends. A local
// socket in the user's runtime folder carries it, with no thread and no bus
// (so it works as well with few threads as without a session bus). The
// request is the path's length (4 bytes, big-endian) and its bytes, empty
// for "come to the front"; the running program answers with one byte once
// it has taken it.
class RunningProgram {
public:
    // The socket for this user and display; empty when there is no runtime
    // folder to keep it in.
    static QString SocketPath();

    explicit RunningProgram(QString socket);
    ~RunningProgram();

    // Hands `path` (absolute; empty for none) to the program listening on
    // the socket, if one is and takes it within a bound; else listens
    // itself, as the running program. The two happen under a lock, so that
    // of two programs started together one listens and the other hands over.
    // alone: no runtime folder, or its lock held past the bound;
    // unanswered: a program listens but did not take the path within it.
    enum class Outcome { handedOver, listening, alone, unanswered };
    Outcome HandOverOrListen(const std::string& path);

    // Each path that a later start hands over (empty: come to the front),
    // run from the event loop.
    std::function<void(const std::string& path)> Opened;

private:
    void Accept();
    QString socket_;
    std::unique_ptr<QLocalServer> server_;
};
