#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <string>

// What a start asks of the program: a path to open (absolute; empty for
// none) and whether the find window is wanted too.
struct StartRequest {
    std::string path;
    bool find = false;
};

// One running program per user and display: a second start hands its path
// to the first, which opens it in its browser window (or opens its find
// window), and ends. A local socket in the user's runtime folder carries
// it, with no thread and no bus (so it works as well with few threads as
// without a session bus). The request is the path's length (4 bytes,
// big-endian), one byte that is 1 for the find window and 0 for none, and
// the path's bytes, empty for "come to the front"; the running program
// answers with one byte once it has taken it.
class RunningProgram {
public:
    // The socket for this user and display; empty when there is no runtime
    // folder to keep it in.
    static QString SocketPath();

    explicit RunningProgram(QString socket);
    ~RunningProgram();

    // Hands `request` to the program listening on the socket, if one is
    // and takes it within a bound; else listens itself, as the running
    // program. The two happen under a lock, so that
    // of two programs started together one listens and the other hands over.
    // alone: no runtime folder, or its lock held past the bound;
    // unanswered: a program listens but did not take the path within it.
    enum class Outcome { handedOver, listening, alone, unanswered };
    Outcome HandOverOrListen(const StartRequest& request);

    // Each request that a later start hands over, run from the event loop.
    std::function<void(const StartRequest& request)> Opened;

private:
    void Accept();
    QString socket_;
    std::unique_ptr<QLocalServer> server_;
};
