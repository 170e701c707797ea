/*
 * Carries changes from the caller's thread to a writing thread through a bounded queue of batches.
 * Write fills a batch that only the caller touches, Hand moves it into the queue, and Run applies
 * the batches in order. One condition variable serves both directions, so every wait tests its own
 * condition again. An exception on the writing thread ends it and is thrown again in the caller by
 * the next Hand or by Finish.
 */
#include "catalogue/catalogue_writer.h"

#include "catalogue/catalogue_records.h"

// The thread starts here, which works because thread_ is declared last: all the members Run uses
// exist by then.
CatalogueWriter::CatalogueWriter(CatalogueRecords& records, std::int64_t volumeId)
    : records_(records), volumeId_(volumeId), thread_([this] { Run(); })
{
    batch_.writes.reserve(kBatch);
}

CatalogueWriter::~CatalogueWriter()
{
    {
        const std::lock_guard lock(mutex_);
        // A batch being written is still completed; those in the queue are dropped.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CatalogueWriter::Write(CatalogueWrite write)
{
    batch_.bytes += write.entry.catalogue.Size();
    batch_.writes.push_back(std::move(write));
    if (batch_.writes.size() >= kBatch || batch_.bytes >= kBatchBytes)
        Hand(false);
}

void CatalogueWriter::Finish()
{
    Hand(true);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    if (failure_)
        std::rethrow_exception(failure_);
}

void CatalogueWriter::Hand(bool last)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        // An empty queue takes a batch even when the bytes are over the bound. A failure ends the
        // wait too, since nobody would empty the queue any more.
        return (queue_.size() < kBatchesAhead && (bytesAhead_ < kBytesAhead || queue_.empty())) || failure_;
    });
    if (failure_)
        std::rethrow_exception(failure_);
    if (!batch_.writes.empty()) {
        bytesAhead_ += batch_.bytes;
        queue_.push_back(std::move(batch_));
    }
    // Set even when the batch is empty, or Finish would wait forever after a batch that had just
    // gone out full.
    last_ = last;
    lock.unlock();
    changed_.notify_all();
    batch_ = {};
    batch_.writes.reserve(kBatch);
}

void CatalogueWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || last_ || !queue_.empty(); });
        // `last_` alone does not end the loop: what is queued gets written first.
        if (stop_ || queue_.empty())
            break;
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            for (CatalogueWrite& write : batch.writes) {
                Apply(write);
                write.entry.catalogue = {}; // given back once written
            }
        } catch (...) {
            // The code after the loop unlocks, so the lock must be held on every way out.
            lock.lock();
            failure_ = std::current_exception();
            break;
        }
        const std::size_t written = batch.bytes;
        batch = {};
        lock.lock();
        bytesAhead_ -= written;
        changed_.notify_all();
    }
    done_ = true;
    lock.unlock();
    changed_.notify_all();
}

void CatalogueWriter::Apply(CatalogueWrite& write)
{
    switch (write.kind) {
    case CatalogueWrite::Kind::file:
        records_.InsertFile(volumeId_, write.path, std::nullopt, write.entry);
        break;
    case CatalogueWrite::Kind::member:
        if (archive_)
            records_.InsertFile(volumeId_, write.path, archive_, write.entry);
        break;
    case CatalogueWrite::Kind::archive: {
        const std::int64_t id = records_.InsertArchive(volumeId_, write.path, write.entry);
        // Without an id here, the members that follow are skipped.
        archive_ = write.entry.error.empty() ? std::optional<std::int64_t>(id) : std::nullopt;
        break;
    }
    case CatalogueWrite::Kind::deleteFile:
        records_.DeleteFile(write.id);
        break;
    case CatalogueWrite::Kind::deleteArchive:
        records_.DeleteArchive(write.id);
        break;
    }
}
