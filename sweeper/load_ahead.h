#pragma once

#include "krz/krz_file.h"
#include "platform/directory_entries.h"
#include "platform/directory_walk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Loads the files a sweep will come to next on worker threads while the
// sweep reports the ones before them. One thread walks the tree ahead of the
// sweep, in the sweep's order and under its rules, and lists the files it
// finds; the others load them, at most kWindow files ahead of the sweep. The
// sweep takes each catalogue in order on its own thread, so its lines keep
// their order; a file the walk ahead did not list as the sweep sees it (the
// tree changed in between) the sweep loads itself.
//
// What the sweep reports was read after the window last processed events:
// a load begun before NewRound is made again when it is taken, so a file
// that a handler changed meanwhile is read as it is now, as a walk that
// loads each file on its turn would read it.
class LoadAhead {
public:
    LoadAhead();
    ~LoadAhead(); // ends the walk ahead and waits for the loads in flight
    LoadAhead(const LoadAhead&) = delete;
    LoadAhead& operator=(const LoadAhead&) = delete;

    // Begins walking ahead from `root` for the files matching `filePattern`;
    // drops what an earlier Begin left.
    void Begin(const std::string& root, const std::string& filePattern);
    // The sweep comes to the files of directory `path`, which is (device,
    // inode) `identity`: what the walk ahead listed before it is dropped, and
    // what it listed of another directory at that path is not used.
    void Directory(const std::string& path, const DirectoryIdentity& identity);
    // The loaded catalogue of `path`, a file of the directory last given to
    // Directory, taken in list order (files passed by are dropped); any
    // other file is loaded now, through `dir` when given. Rethrows the
    // load's error.
    std::unique_ptr<KRZFile> Take(const std::string& path, const DirectoryHandle* dir = nullptr);
    // What the walk ahead read of directory `path`, where the sweep is about
    // to enter it, when that is still the directory `now` found (same
    // device, inode and modification time): the look it took before the
    // read, the clock before that look, and the entries (as
    // ReadDirectoryEntries gives them for every file).
    struct ReadAhead {
        DirectoryIdentity identity;
        std::int64_t started = 0;
        DirectoryEntries entries;
    };
    std::optional<ReadAhead> Read(const std::string& path, const DirectoryIdentity& now);
    // The window has processed events: what was loaded before is stale.
    void NewRound();
    // Ends the walk ahead and drops every file not taken.
    void Stop();

    // Directories and files listed ahead and not yet passed: the walk ahead
    // waits while there are this many, and no more are loaded ahead at any time.
    static constexpr std::size_t kWindow = 128;

private:
    // One file: claimed by the first thread to change its state, by a
    // worker or by the sweep, and loaded by that one alone.
    enum State : int { kFree, kClaimed, kLoaded };
    struct Slot {
        std::atomic<int> state{kFree};
        std::unique_ptr<KRZFile> krz;
        std::exception_ptr error;
        std::uint64_t round = 0; // when its load began
    };
    // One directory the walk ahead listed, with its files; held by whoever
    // still works on it, so a directory dropped meanwhile stays valid.
    struct Listed {
        std::string path;
        std::uint64_t device = 0; // of the directory listed (0: not known)
        std::uint64_t inode = 0;
        std::optional<ReadAhead> read; // until the sweep takes it
        std::shared_ptr<const DirectoryHandle> dir;
        std::vector<std::string> names; // of the files to load
        std::unique_ptr<Slot[]> loads;
        std::uint64_t first = 0;    // sequence number of its first file
        std::size_t handedOut = 0; // files given to workers so far
    };
    class Walker;
    // How long a thread with nothing to do watches for work before it sleeps:
    // waking a sleeping thread costs the waker tens of microseconds, more
    // than the sweep spends on a whole directory of small files.
    static constexpr std::chrono::microseconds kWatch{300};
    static constexpr std::size_t kBatch = 8; // files a worker takes at a time

    void Walk(std::string root, std::uint64_t walk);
    bool List(std::uint64_t walk, const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
              std::vector<std::string> names, std::optional<ReadAhead> read);
    void Work();
    void Passed(std::uint64_t taken); // the sweep has taken or passed files up to `taken`
    void AwaitLoad(const Slot& slot);
    static std::unique_ptr<KRZFile> LoadNow(const std::string& path, const DirectoryHandle* dir);

    std::mutex mutex_;
    std::condition_variable wake_;  // for the workers: files may be claimed
    std::condition_variable done_;  // for the sweep: a load has ended
    std::condition_variable space_; // for the walk ahead: the window has room
    std::deque<std::shared_ptr<Listed>> listed_; // in walk order, none before the sweep's directory
    std::shared_ptr<Listed> current_; // the sweep's directory, when it was listed ahead
    std::size_t next_ = 0;            // the sweep's next file in it
    std::string position_;            // the directory the sweep came to last
    std::atomic<std::uint64_t> listedFiles_{0}; // files listed so far (sequence numbers)
    std::atomic<std::uint64_t> taken_{0}; // files before this one are taken or passed
    std::atomic<bool> walkWaits_{false};  // for room in the window
    std::uint64_t walk_ = 0;          // counts Begin and Stop, so that an old walk ends
    std::string filePattern_;         // of the files to load
    std::atomic<std::uint64_t> round_{0};
    std::atomic<std::uint64_t> offered_{0}; // files offered to the workers (and quit_)
    std::atomic<bool> sweepSleeps_{false};
    std::atomic<int> sleepingWorkers_{0};
    bool quit_ = false;
    std::thread walker_;
    std::vector<std::thread> workers_; // started by the first Begin
};
