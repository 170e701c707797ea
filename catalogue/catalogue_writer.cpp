#include "catalogue/catalogue_writer.h"

#include "catalogue/catalogue_records.h"

CatalogueWriter::CatalogueWriter(CatalogueRecords& records, std::int64_t volumeId)
    : records_(records), volumeId_(volumeId), thread_([this] { Run(); })
{
    batch_.reserve(kBatch);
}

CatalogueWriter::~CatalogueWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CatalogueWriter::Write(CatalogueWrite write)
{
    batch_.push_back(std::move(write));
    if (batch_.size() >= kBatch)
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
    changed_.wait(lock, [this] { return queue_.size() < kBatchesAhead || failure_; });
    if (failure_)
        std::rethrow_exception(failure_);
    if (!batch_.empty())
        queue_.push_back(std::move(batch_));
    last_ = last;
    lock.unlock();
    changed_.notify_all();
    batch_ = {};
    batch_.reserve(kBatch);
}

void CatalogueWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || last_ || !queue_.empty(); });
        if (stop_ || queue_.empty())
            break;
        std::vector<CatalogueWrite> batch = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        try {
            for (CatalogueWrite& write : batch)
                Apply(write);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            break;
        }
        lock.lock();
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
