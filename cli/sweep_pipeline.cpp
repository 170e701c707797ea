#include "cli/sweep_pipeline.h"

#include "cli/archive_block.h"
#include "cli/file_block.h"
#include "cli/listing_writer.h"
#include "platform/directory_walk.h"
#include "sweeper/listing.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One entry of the walk, in walk order.
struct Item {
    enum class Kind { directory, file, unreadable, archive } kind = Kind::file;
    std::shared_ptr<const std::string> path; // the directory's, also for its files; an archive's own
    std::shared_ptr<const DirectoryHandle> dir;
    std::string name;      // of a file or an archive
    std::size_t files = 0; // of a directory
    int error = 0;         // of an unreadable directory
    bool refused = false;
    bool claimed = false; // a worker is loading it
    bool done = false;    // ready to be written
    FileBlock block;
    ArchiveBlock archive;
    std::exception_ptr failure; // anything but a read error, thrown again by the writer
};

class Pipeline : public WalkVisitor {
public:
    Pipeline(const SweepOptions& options, ListingWriter& writer) : options_(options), writer_(writer) {}

    void Run(const std::string& root)
    {
        try {
            walker_ = std::thread([this, &root] { Walk(root); });
            for (unsigned i = 0; i < (options_.LoadsFiles() || options_.archives ? options_.jobs : 0); ++i)
                workers_.emplace_back([this] { Work(); });
            Write();
        } catch (...) {
            Stop();
            throw;
        }
        Stop();
        if (walkFailure_)
            std::rethrow_exception(walkFailure_);
    }

    // --- The walker -----------------------------------------------------

    bool Directory(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                   const std::vector<std::string>& files) override
    {
        auto shared = std::make_shared<const std::string>(path);
        std::unique_lock lock(mutex_);
        if (!Room(lock))
            return false;
        Item& item = Push(Item::Kind::directory, shared);
        item.files = files.size();
        item.done = true;
        for (const std::string& name : files) {
            if (!Room(lock))
                return false;
            Item& file = Push(Item::Kind::file, shared);
            file.dir = dir;
            file.name = name;
            if (!options_.LoadsFiles()) {
                MakeFileBlock(file.block, options_, path, *dir, name); // the file line alone
                file.done = true;
            }
        }
        if (options_.LoadsFiles()) // as many wake-ups as there are batches, no more
            for (std::size_t n = std::min<std::size_t>(idleWorkers_, (files.size() + kBatch - 1) / kBatch); n > 0; --n)
                work_.notify_one();
        ReadyChanged();
        return true;
    }

    bool Unreadable(const std::string& path, int error, bool refused) override
    {
        std::unique_lock lock(mutex_);
        if (!Room(lock))
            return false;
        Item& item = Push(Item::Kind::unreadable, std::make_shared<const std::string>(path));
        item.error = error;
        item.refused = refused;
        item.done = true;
        ReadyChanged();
        return true;
    }

    bool Archive(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                 const std::string& name) override
    {
        std::unique_lock lock(mutex_);
        if (!Room(lock))
            return false;
        Item& item = Push(Item::Kind::archive, std::make_shared<const std::string>(path));
        item.dir = dir;
        item.name = name;
        if (idleWorkers_ > 0)
            work_.notify_one();
        return true;
    }

private:
    static constexpr std::size_t kWindow = 4096; // entries in flight at most
    static constexpr std::size_t kBatch = 16;    // files a worker takes at once

    void Walk(const std::string& root)
    {
        try {
            WalkDirectories(root, listing::kFilePattern, *this, options_.ArchiveNames());
        } catch (...) {
            walkFailure_ = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        walked_ = true;
        ready_.notify_all();
    }

    // Waits until the window has room; false once the sweep is over.
    bool Room(std::unique_lock<std::mutex>& lock)
    {
        if (items_.size() >= kWindow) {
            ReadyChanged();
            // A directory of more files than the window is handed to the
            // workers as it fills: they are woken only once it is listed.
            if (idleWorkers_ > 0)
                work_.notify_all();
            space_.wait(lock, [this] { return stop_ || items_.size() < kWindow; });
        }
        return !stop_;
    }

    Item& Push(Item::Kind kind, const std::shared_ptr<const std::string>& path)
    {
        Item& item = items_.emplace_back();
        item.kind = kind;
        item.path = path;
        return item;
    }

    // Wakes the writer when the entry it waits for is ready.
    void ReadyChanged()
    {
        if (writerWaiting_ && !items_.empty() && items_.front().done)
            ready_.notify_one();
    }

    // --- The workers ----------------------------------------------------

    void Work()
    {
        std::vector<Item*> claimed;
        std::unique_lock lock(mutex_);
        for (;;) {
            Claim(claimed);
            if (claimed.empty()) {
                if (stop_)
                    return;
                ++idleWorkers_;
                work_.wait(lock);
                --idleWorkers_;
                continue;
            }
            lock.unlock();
            for (Item* item : claimed) {
                try {
                    if (item->kind == Item::Kind::archive)
                        MakeArchiveBlock(item->archive, options_, *item->path, *item->dir, item->name);
                    else
                        MakeFileBlock(item->block, options_, *item->path, *item->dir, item->name);
                } catch (...) {
                    item->failure = std::current_exception();
                }
                item->dir.reset(); // the directory may close once its files are loaded
            }
            lock.lock();
            for (Item* item : claimed)
                item->done = true;
            ReadyChanged();
        }
    }

    // The next few entries that wait for a worker, taken together so that
    // the threads meet at the lock once per batch rather than once per file;
    // the deque keeps their places while others are added and written. An
    // archive is a batch of its own: it is a whole tree of files.
    void Claim(std::vector<Item*>& claimed)
    {
        claimed.clear();
        if (stop_)
            return;
        if (claimFrom_ < written_)
            claimFrom_ = written_;
        while (claimFrom_ - written_ < items_.size() && claimed.size() < kBatch) {
            Item& item = items_[claimFrom_ - written_];
            const bool archive = item.kind == Item::Kind::archive;
            const bool waiting = (item.kind == Item::Kind::file || archive) && !item.done && !item.claimed;
            if (waiting && archive && !claimed.empty())
                break; // left for the next batch
            ++claimFrom_;
            if (!waiting)
                continue;
            item.claimed = true;
            claimed.push_back(&item);
            if (archive)
                break;
        }
    }

    // --- The writer -----------------------------------------------------

    void Write()
    {
        std::vector<Item> batch;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                writerWaiting_ = true;
                ready_.wait(lock, [this] { return (!items_.empty() && items_.front().done) || (walked_ && items_.empty()); });
                writerWaiting_ = false;
                if (items_.empty())
                    return;
                while (!items_.empty() && items_.front().done) {
                    batch.push_back(std::move(items_.front()));
                    items_.pop_front();
                    ++written_;
                }
                space_.notify_one();
            }
            for (Item& item : batch)
                if (!Take(item))
                    return;
            batch.clear();
        }
    }

    bool Take(Item& item)
    {
        if (item.failure)
            std::rethrow_exception(item.failure);
        switch (item.kind) {
        case Item::Kind::directory:
            writer_.Directory(*item.path, item.files);
            return true;
        case Item::Kind::unreadable:
            return writer_.Unreadable(*item.path, item.error, item.refused);
        case Item::Kind::file:
            return writer_.File(item.block);
        case Item::Kind::archive:
            return writer_.Archive(item.archive);
        }
        return true;
    }

    void Stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        space_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
        if (walker_.joinable())
            walker_.join();
    }

    const SweepOptions& options_;
    ListingWriter& writer_;
    std::mutex mutex_;
    std::condition_variable work_;  // a file waits for a worker
    std::condition_variable ready_; // the writer's next entry is done
    std::condition_variable space_; // the window has room again
    std::deque<Item> items_;        // the entries not yet written, in walk order
    std::size_t written_ = 0;       // entries handed to the writer so far
    std::size_t claimFrom_ = 0;     // where workers look for work next
    unsigned idleWorkers_ = 0;
    bool writerWaiting_ = false;
    bool walked_ = false;
    bool stop_ = false;
    std::exception_ptr walkFailure_;
    std::thread walker_;
    std::vector<std::thread> workers_;
};

} // namespace

void RunPipelinedSweep(const std::string& root, const SweepOptions& options, ListingWriter& writer)
{
    Pipeline(options, writer).Run(root);
}
