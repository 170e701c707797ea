#pragma once

#include "finder/finder_settings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// How an add ended, in the words `krz catalogue add` prints.
struct AddOutcome {
    bool added = false;
    std::string summary;                // added: "FLOPPY01: 3 files, 9 objects (3 read, ...)"
    std::vector<std::string> unreadable; // "PATH: REASON" of what below the root could not be read
    std::int64_t moreUnreadable = 0;     // past those kept
    std::string error;                  // not added: why ("...; nothing was added")
    bool stopped = false;               // not added: ended by Stop
};

// One root added to the catalogue on a thread of its own, as `krz catalogue
// add ROOT` adds it (one transaction: ended early, it commits nothing), so
// that the window that asked goes on meanwhile.
class CatalogueAddJob {
public:
    static constexpr std::size_t kKeptUnreadable = 20;

    // Starts adding `root`; `done` runs once on the job's thread when the add
    // has ended, and must hand the outcome to the window's thread. Throws
    // std::system_error when no thread can be made.
    CatalogueAddJob(const FinderSettings& settings, std::string root, std::function<void(AddOutcome)> done);
    ~CatalogueAddJob(); // stops the add and waits for it
    CatalogueAddJob(const CatalogueAddJob&) = delete;
    CatalogueAddJob& operator=(const CatalogueAddJob&) = delete;

    // The .KRZ files and members taken so far, read or unchanged; from any thread.
    std::int64_t Files() const { return files_.load(std::memory_order_relaxed); }
    // Ends the add at its next file; its outcome is then `stopped`.
    void Stop() { stop_.store(true, std::memory_order_relaxed); }

private:
    AddOutcome Add(const FinderSettings& settings, const std::string& root);

    std::atomic<std::int64_t> files_{0}; // written by the job's thread, read by any
    std::atomic<bool> stop_{false};      // written by any thread, read by the job's
    std::thread thread_;                 // last: it starts once the rest is made
};
