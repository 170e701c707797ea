#pragma once

#include "catalogue/catalogue_sweep.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CatalogueRecords;

// One change an add makes to its volume's files.
struct CatalogueWrite {
    enum class Kind {
        file,          // `entry` at `path`
        member,        // `entry` at `path`, a member of the archive written last
        archive,       // `entry` at `path`; its members follow unless it had an error
        deleteFile,    // the file `id`
        deleteArchive, // the archive `id` with its members
    };
    Kind kind = Kind::file;
    std::string path; // inside the volume
    std::int64_t id = 0;
    SweptEntry entry;
};

// Makes an add's changes to one volume on a thread of its own, in the order
// they are given, while the sweep goes on: the sweep's thread hands them
// over in batches and waits only when the writing falls far behind. What
// waits to be written is bounded by its files' packed catalogues too (a
// dense file's is megabytes), and each is given back once written. The
// records (and their database) belong to this thread from construction
// until Finish returns or the writer is destroyed.
class CatalogueWriter {
public:
    CatalogueWriter(CatalogueRecords& records, std::int64_t volumeId);
    ~CatalogueWriter(); // stops the writing where it is and waits for its thread
    CatalogueWriter(const CatalogueWriter&) = delete;
    CatalogueWriter& operator=(const CatalogueWriter&) = delete;

    // Throws what made the writing fail, if it did.
    void Write(CatalogueWrite write);
    // Waits until everything given is written; throws what made it fail.
    void Finish();

private:
    void Hand(bool last);
    void Run();
    void Apply(CatalogueWrite& write);

    static constexpr std::size_t kBatch = 512;
    static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
    static constexpr std::size_t kBatchesAhead = 16;
    static constexpr std::size_t kBytesAhead = std::size_t{16} << 20;

    struct Batch {
        std::vector<CatalogueWrite> writes;
        std::size_t bytes = 0; // of the writes' packed catalogues
    };

    CatalogueRecords& records_;
    std::int64_t volumeId_;
    std::optional<std::int64_t> archive_; // writing thread only: the archive whose members follow
    Batch batch_;                         // caller's thread only: being filled

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;                       // filled by the caller, emptied by the writing thread, under mutex_
    std::size_t bytesAhead_ = 0;                    // of the batches given and not written yet, under mutex_
    bool last_ = false;                             // the caller, under mutex_: nothing more comes
    bool stop_ = false;                             // the caller, under mutex_: write no more
    bool done_ = false;                             // the writing thread, under mutex_: it has ended
    std::exception_ptr failure_;                    // the writing thread, under mutex_
    std::thread thread_;
};
