#pragma once

#include "krz/krz_file.h"
#include "platform/directory_walk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Loads the next files of a directory on worker threads while the sweep
// reports the ones before them; the sweep takes each catalogue in order on
// its own thread, so its lines keep their order.
//
// What the sweep reports was read after the window last processed events:
// a load begun before NewRound is made again when it is taken, so a file
// that a handler changed meanwhile is read as it is now, as a walk that
// loads each file on its turn would read it.
class LoadAhead {
public:
    LoadAhead();
    ~LoadAhead(); // waits for the loads in flight
    LoadAhead(const LoadAhead&) = delete;
    LoadAhead& operator=(const LoadAhead&) = delete;

    // Begins loading these files (full paths) of the directory open as
    // `dir`, in this order, a few ahead of the one taken last; drops what an
    // earlier Start left. A null `dir` loads them by their paths.
    void Start(std::shared_ptr<const DirectoryHandle> dir, std::vector<std::string> paths);
    // The loaded catalogue of `path`, taken in the order Start gave; a path
    // not (or no longer) ahead is loaded now, through `dir` when given.
    // Rethrows the load's error.
    std::unique_ptr<KRZFile> Take(const std::string& path, const DirectoryHandle* dir = nullptr);
    // The window has processed events: what was loaded before is stale.
    void NewRound();
    // Drops every file not taken yet.
    void Stop();

private:
    struct Slot {
        std::unique_ptr<KRZFile> krz;
        std::exception_ptr error;
        std::uint64_t round = 0; // when its load began
        bool done = false;
    };
    static constexpr std::size_t kAhead = 32; // files loaded and not yet taken, at most
    // How long a thread with nothing to do watches for work before it sleeps:
    // waking a sleeping thread costs the waker tens of microseconds, more
    // than the sweep spends on a whole directory of small files.
    static constexpr std::chrono::microseconds kWatch{300};

    void Work();
    bool Claimable() const { return next_ < slots_.size() && next_ < taken_ + kAhead; }
    // Waits, with `lock` held on return, until `ready` holds (or quit_):
    // first watching `changes` with the lock released, then asleep on `cv`
    // (counted in `sleepers`).
    template <class Ready>
    void Await(std::unique_lock<std::mutex>& lock, const std::atomic<std::uint64_t>& changes,
               std::condition_variable& cv, int& sleepers, Ready ready);
    static std::unique_ptr<KRZFile> LoadNow(const std::string& path, const DirectoryHandle* dir);

    std::mutex mutex_;
    std::condition_variable wake_; // for the workers: a file may be claimed
    std::condition_variable done_; // for the sweep: a load has ended
    std::shared_ptr<const DirectoryHandle> dir_;
    std::vector<std::string> paths_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;  // first file no worker has claimed
    std::size_t taken_ = 0; // files the sweep has taken (or passed)
    std::uint64_t start_ = 0; // counts Start and Stop, so that a late load for an old directory is dropped
    std::uint64_t round_ = 0;
    // What waiting threads watch: files offered to the workers (and quit_),
    // and loads ended for the sweep; each is counted under the mutex.
    std::atomic<std::uint64_t> offered_{0};
    std::atomic<std::uint64_t> finished_{0};
    int sleepingWorkers_ = 0;
    int sleepingSweeps_ = 0; // 1 while the sweep sleeps until a load ends
    bool quit_ = false;
    std::vector<std::thread> workers_; // started by the first Start
};
