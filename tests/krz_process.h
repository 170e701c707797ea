#pragma once

// Runs `krz` as a process for the command-line tests: its output captured
// or sent where a test needs it, optionally as an unprivileged user, so that
// files made unreadable keep it out also when the tests run as root.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct KrzRun {
    int status = -1; // exit status, or 128 + the signal that ended it
    QByteArray out;
    QByteArray err;
    long peakKilobytes = 0; // the most memory it held (ru_maxrss)
};

struct KrzSetting {
    QString workingDirectory;     // empty: the test's own
    QString stdoutPath;           // where stdout goes instead of being captured ("/dev/full")
    bool closeStdout = false;     // krz starts with stdout closed
    // As user and group 65534 when running as root; with processLimit, as
    // a user of its own, whom no other process (of another test, of another
    // program run as 65534) counts against.
    bool unprivileged = false;
    long fileSizeLimit = -1;      // bytes a written file may reach (RLIMIT_FSIZE)
    bool fileSizeSignal = false;  // with fileSizeLimit: SIGXFSZ keeps its default, ending krz
    // Bytes of address space (RLIMIT_AS), with one malloc arena and small
    // thread stacks, so that memory runs out where a test wants it to.
    long addressSpaceLimit = -1;
    long processLimit = -1;       // processes and threads the user may have (RLIMIT_NPROC)
    long descriptorLimit = -1;    // descriptors krz may open (RLIMIT_NOFILE, soft and hard)
};

// Starts krz; the caller waits with FinishKrz. `stderrFd` replaces the
// captured stderr when given (a pipe the test never reads, say).
// Arguments are bytes, so that a test can pass a name that is not UTF-8.
inline pid_t StartKrzBytes(const QList<QByteArray>& arguments, const KrzSetting& setting, int outFd, int errFd)
{
    std::vector<std::string> words{KRZ_BINARY};
    for (const QByteArray& argument : arguments)
        words.push_back(argument.toStdString());
    const std::string cwd = QFile::encodeName(setting.workingDirectory).toStdString();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
        ::_exit(120);
    if (setting.closeStdout)
        ::close(1);
    else
        ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    const rlimit noCore{0, 0}; // a signal that dumps core leaves no file behind
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (setting.addressSpaceLimit >= 0) {
        ::setenv("MALLOC_ARENA_MAX", "1", 1);
        const rlimit stack{2 << 20, 2 << 20};
        ::setrlimit(RLIMIT_STACK, &stack);
        const rlimit space{static_cast<rlim_t>(setting.addressSpaceLimit), static_cast<rlim_t>(setting.addressSpaceLimit)};
        ::setrlimit(RLIMIT_AS, &space);
    }
    if (setting.fileSizeLimit >= 0) {
        if (!setting.fileSizeSignal)
            ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        const rlimit limit{static_cast<rlim_t>(setting.fileSizeLimit), static_cast<rlim_t>(setting.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setting.descriptorLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(setting.descriptorLimit), static_cast<rlim_t>(setting.descriptorLimit)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (setting.processLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(setting.processLimit), static_cast<rlim_t>(setting.processLimit)};
        ::setrlimit(RLIMIT_NPROC, &limit);
        // A sanitizer's leak check at exit needs a thread of its own.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string asan = std::string(options ? options : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }
    const uid_t user = setting.processLimit >= 0 ? 60000 + static_cast<uid_t>(::getpid() % 5000) : 65534;
    if (setting.unprivileged && ::geteuid() == 0 && (::setgid(user) != 0 || ::setuid(user) != 0))
        ::_exit(121);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(122);
}

inline int FinishKrz(pid_t child, long* peakKilobytes = nullptr)
{
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
    }
    if (peakKilobytes)
        *peakKilobytes = usage.ru_maxrss;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

inline QByteArray ReadBack(FILE* file)
{
    QByteArray bytes;
    const int fd = ::fileno(file);
    ::lseek(fd, 0, SEEK_SET);
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, n);
    return bytes;
}

inline QList<QByteArray> Bytes(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes << QFile::encodeName(argument);
    return bytes;
}

inline pid_t StartKrz(const QStringList& arguments, const KrzSetting& setting, int outFd, int errFd)
{
    return StartKrzBytes(Bytes(arguments), setting, outFd, errFd);
}

inline KrzSetting InDirectory(const QString& path)
{
    KrzSetting setting;
    setting.workingDirectory = path;
    return setting;
}

inline KrzRun RunKrzBytes(const QList<QByteArray>& arguments, const KrzSetting& setting = {})
{
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    int outFd = ::fileno(out);
    int target = -1;
    if (!setting.stdoutPath.isEmpty())
        outFd = target = ::open(QFile::encodeName(setting.stdoutPath).constData(), O_WRONLY);
    KrzRun run;
    run.status = FinishKrz(StartKrzBytes(arguments, setting, outFd, ::fileno(err)), &run.peakKilobytes);
    run.out = ReadBack(out);
    run.err = ReadBack(err);
    if (target >= 0)
        ::close(target);
    std::fclose(out);
    std::fclose(err);
    return run;
}

inline KrzRun RunKrz(const QStringList& arguments, const KrzSetting& setting = {})
{
    return RunKrzBytes(Bytes(arguments), setting);
}
