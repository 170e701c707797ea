#pragma once

#include "catalogue/catalogue_find.h"
#include "finder/finder_settings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class Database;

// One hit of a search with its texts of its own, as the window keeps it.
struct FoundRow {
    std::size_t found = 0;     // its place in the order the catalogue gave it
    std::int64_t volumeId = 0;
    std::string volume;        // the disc, as the user knows it: its label, else its root's last name
    bool present = false;      // the disc can be read now
    std::string path;          // inside the disc, its bytes
    std::string openPath;      // where it opens now (IMAGE/INNER/PATH inside an image); empty when not present
    bool object = false;       // an object; else a file that matched by its name
    int entry = 0;             // the object's row in its file's catalogue, 1-based
    int number = 0;
    std::string type;
    std::string name;          // UTF-8
    std::int64_t size = 0;     // the object's length, or the file's size
};

// What a search hands over, in one or more parts: its rows as they come,
// the last part with how the search ended.
struct FoundBatch {
    std::uint64_t search = 0;  // which search
    std::vector<FoundRow> rows;
    bool last = false;
    std::size_t items = 0;     // last: the rows of the whole search
    bool limited = false;      // last: more matched than the limit
    bool noCatalogue = false;  // last: there is no catalogue yet
    std::string error;         // last: why the search failed; empty when it did not
    // The discs as the search read them (with where each is now), for the
    // words about one that is not present.
    std::shared_ptr<const std::vector<CataloguedVolume>> volumes;
};

// Searches the catalogue on a thread of its own, over a read-only
// connection of its own, so that the window's thread never waits for one.
// Only the newest search counts: a new one ends the one that runs (its
// statements are stopped) and the one that waits, and the window drops a
// part of any search but the newest that was on its way.
class FindWorker {
public:
    // `deliver` runs with each part of a search, on the worker's thread (or,
    // when no thread can be made, on the caller's): it hands the part to the
    // window's thread.
    FindWorker(FinderSettings settings, std::function<void(FoundBatch)> deliver);
    ~FindWorker(); // ends the search that runs and waits for the thread
    FindWorker(const FindWorker&) = delete;
    FindWorker& operator=(const FindWorker&) = delete;

    // Starts a search for `query` (its limit is the settings'); returns its number.
    std::uint64_t Search(FindQuery query);
    // Ends the search that runs or waits, starting none: a search's number
    // that no search has.
    std::uint64_t Cancel();
    // The next search reads the catalogue's discs and where each is now
    // anew (after an add, a disc inserted or an image put back).
    void Reread();

private:
    struct Request {
        std::uint64_t number = 0;
        FindQuery query;
    };
    void Run();
    void Answer(const Request& request);
    void Find(const Request& request, FoundBatch& batch);
    void Open();
    bool Outdated(std::uint64_t number) const { return latest_.load(std::memory_order_acquire) != number; }

    const FinderSettings settings_;
    const std::function<void(FoundBatch)> deliver_;

    std::mutex lock_;
    std::condition_variable wake_;
    // Under lock_: written by the window's thread, taken by the worker's.
    std::optional<Request> pending_;
    bool reread_ = false;
    bool ending_ = false;
    std::uint64_t numbers_ = 0; // the last number given
    // The newest search's number: written by the window's thread (under
    // lock_), read by the worker's while it searches, to end an older one.
    std::atomic<std::uint64_t> latest_{0};

    // The worker's own (only the thread that searches touches them).
    std::unique_ptr<Database> db_;
    std::unique_ptr<CatalogueFinder> finder_;
    std::shared_ptr<const std::vector<CataloguedVolume>> volumes_;
    std::uint64_t opened_[2] = {0, 0}; // the catalogue file's device and inode when it was opened
    std::uint64_t searching_ = 0;      // the search whose statements run now; 0 while none do

    std::thread thread_; // last: it starts once the rest is made
    bool threaded_ = false;
};
