#include "cli/listing_target.h"

#include "cli/output_sink.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(int error) { throw std::system_error(error, std::generic_category()); }

// The directory that holds `path`, for the temporary file beside it.
std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The signals sent from outside whose default action ends the process:
// each would leave the temporary file behind. Faults (SIGSEGV and its kin)
// are caught apart, below, since they go to the thread that caused them.
namespace {

std::vector<int> EndingSignals()
{
    std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGABRT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                                SIGTERM,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        signals.push_back(signal);
    return signals;
}

// The signals of a fault, which the kernel sends to the faulting thread
// (or anyone may send with kill): their handler removes the temporary file
// with the one call that may be made there, then lets the signal end krz
// as it would have. A real fault goes on to the handler there was before
// (the sanitizers' own, say), which the faulting instruction meets again.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr int kFaultCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

// What the handler needs, as a handler can only reach it: the temporary
// file's path (owned by the ListingTarget, null once it is settled) and
// the actions there were before.
std::atomic<const char*> faultTemporary{nullptr};
struct sigaction faultPrevious[kFaultCount];

void OnFault(int signal, siginfo_t* info, void*)
{
    if (const char* temporary = faultTemporary.exchange(nullptr))
        ::unlink(temporary);
    for (int i = 0; i < kFaultCount; ++i)
        if (kFaultSignals[i] == signal) {
            if (info->si_code <= 0) { // sent, not a fault: its default action
                ::signal(signal, SIG_DFL);
                ::raise(signal);
            } else {
                ::sigaction(signal, &faultPrevious[i], nullptr);
            }
        }
}

void CatchFaults(const std::string& temporary)
{
    faultTemporary = temporary.c_str();
    for (int i = 0; i < kFaultCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFaultSignals[i], &action, &faultPrevious[i]);
    }
}

void ReleaseFaults()
{
    faultTemporary = nullptr;
    for (int i = 0; i < kFaultCount; ++i)
        ::sigaction(kFaultSignals[i], &faultPrevious[i], nullptr);
}

} // namespace

// Waits on its own thread for the signals that would end krz, removes the
// temporary file unless it has already replaced FILE, and ends krz by the
// same signal, as it would have ended without the guard. A signal that krz
// was started with ignored (nohup's SIGHUP) stays ignored. A signal that
// the kernel sends to the thread that caused it (SIGXFSZ for a write past
// the file size limit) makes that write fail instead; it is delivered when
// the guard ends, after the temporary file is gone.
class ListingTarget::InterruptGuard {
public:
    explicit InterruptGuard(const std::string& temporary) : temporary_(temporary)
    {
        sigemptyset(&signals_);
        for (const int signal : EndingSignals()) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) != 0)
                continue;
            if (action.sa_handler == SIG_DFL)
                sigaddset(&signals_, signal);
            else if (signal == kWake)
                wakeIgnored_ = true;
        }
        sigaddset(&signals_, kWake);
        pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
        thread_ = std::thread([this] { Wait(); });
        CatchFaults(temporary_);
    }
    ~InterruptGuard()
    {
        ReleaseFaults();
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        pthread_kill(thread_.native_handle(), kWake);
        thread_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Runs `step` (the rename, or the removal) with no signal in between.
    template <class Step> void Exclusive(Step step)
    {
        const std::lock_guard lock(mutex_);
        faultTemporary = nullptr; // a fault from now on finds nothing to remove
        step();
        settled_ = true;
    }

private:
    static constexpr int kWake = SIGUSR1; // sent by the destructor

    void Wait()
    {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals_, &signal) != 0)
                continue;
            std::unique_lock lock(mutex_);
            if (finished_)
                return;
            if (signal == kWake && wakeIgnored_)
                continue;
            if (!settled_)
                ::unlink(temporary_.c_str());
            // Ends krz by the signal's own default action, with its status.
            ::signal(signal, SIG_DFL);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, signal);
            pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            ::raise(signal);
            std::_Exit(128 + signal);
        }
    }

    std::string temporary_;
    sigset_t signals_{};
    sigset_t previous_{};
    bool wakeIgnored_ = false; // SIGUSR1 was ignored at start, and stays so
    std::mutex mutex_;
    bool finished_ = false; // written by the destructor under mutex_
    bool settled_ = false;  // written by Exclusive under mutex_
    std::thread thread_;
};

ListingTarget::ListingTarget(const std::string& path) : path_(path)
{
    if (path_.empty())
        return;
    struct stat info {};
    const bool exists = ::stat(path_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0)
            Fail(errno);
        return;
    }
    target_ = path_;
    struct stat link {};
    if (exists && ::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link to a file stays a link: its target is the file replaced.
        char real[PATH_MAX];
        if (::realpath(path_.c_str(), real))
            target_ = real;
    }
    std::string name = DirectoryOf(target_) + "/." + BaseName(target_) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(errno);
    temporary_ = name;
    fd_ = fd;
    // The new file gets the old one's permissions, or those of a new file.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    guard_ = std::make_unique<InterruptGuard>(temporary_);
}

ListingTarget::~ListingTarget()
{
    if (fd_ > 2)
        ::close(fd_);
    if (guard_)
        guard_->Exclusive([this] { ::unlink(temporary_.c_str()); });
}

void ListingTarget::Commit()
{
    if (path_.empty())
        return;
    const int fd = fd_;
    fd_ = -1;
    if (!guard_) {
        if (::close(fd) != 0)
            throw WriteError(errno, std::generic_category());
        return;
    }
    // Synced first, so that a crash after the rename cannot leave an empty FILE.
    const bool synced = ::fsync(fd) == 0;
    int error = synced ? 0 : errno;
    if (::close(fd) != 0 && synced)
        error = errno;
    if (error)
        throw WriteError(error, std::generic_category());
    guard_->Exclusive([&] {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = errno;
            ::unlink(temporary_.c_str());
        }
    });
    guard_.reset();
    if (error)
        throw WriteError(error, std::generic_category());
}
