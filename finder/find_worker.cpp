/*
 * Answers catalogue searches one at a time and gives up those that a newer one has overtaken.
 * Search leaves a numbered request in a single slot, Run takes it out, and Answer has Find send
 * rows in parts before the closing batch. The lock covers the slot, the numbering and the flags,
 * but is not held while a search runs, so new requests get in. The database, finder and volumes
 * belong to whichever thread answers.
 */
#include "finder/find_worker.h"

#include "catalogue/catalogue_messages.h"
#include "catalogue/sqlite_db.h"
#include "platform/failure.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace {

// The first rows come on their own, so that the table fills at once; the
// rest in larger parts.
constexpr std::size_t kFirstPart = 64;
constexpr std::size_t kPart = 512;

// Thrown into the catalogue's search when a newer one has started.
struct Superseded {};

FoundRow RowOf(const FoundItem& item, std::size_t found)
{
    FoundRow row;
    row.found = found;
    row.volumeId = item.volumeId;
    row.volume = item.volume;
    // An item without a place counts as not present.
    row.present = item.place && item.place->Present();
    row.path = item.path;
    row.openPath = item.openPath;
    row.object = item.object;
    row.entry = item.entry;
    row.number = item.number;
    row.type = item.type;
    row.name = item.name;
    row.size = item.size;
    return row;
}

} // namespace

FindWorker::FindWorker(FinderSettings settings, std::function<void(FoundBatch)> deliver)
    : settings_(std::move(settings)), deliver_(std::move(deliver))
{
    try {
        thread_ = std::thread([this] { Run(); });
        threaded_ = true;
    } catch (const std::system_error&) {
        // No thread to be had: each search runs on the caller's thread.
    }
}

FindWorker::~FindWorker()
{
    {
        const std::lock_guard hold(lock_);
        ending_ = true;
        // A new number without a request: the running search becomes outdated, so the join need
        // not wait for all its rows.
        latest_.store(++numbers_, std::memory_order_release); // the search that runs ends
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

std::uint64_t FindWorker::Search(FindQuery query)
{
    // The limit in the settings replaces whatever the caller's query carried.
    query.limit = settings_.limit;
    std::unique_lock hold(lock_);
    const std::uint64_t number = ++numbers_;
    latest_.store(number, std::memory_order_release);
    // Replaces a request not yet taken up: if 2 and 3 arrive while 1 runs, 2 is dropped and no
    // batch is ever delivered for it.
    pending_ = Request{number, std::move(query)};
    if (!threaded_) {
        const Request request = std::move(*pending_);
        pending_.reset();
        // Find takes this lock again, so it must be free before the search runs here. The batches
        // are then delivered before the caller has the number returned.
        hold.unlock();
        Answer(request);
        return number;
    }
    hold.unlock();
    wake_.notify_one();
    return number;
}

std::uint64_t FindWorker::Cancel()
{
    // Uses up a number with no request behind it, so what runs is outdated and nothing follows.
    const std::lock_guard hold(lock_);
    pending_.reset();
    const std::uint64_t number = ++numbers_;
    latest_.store(number, std::memory_order_release);
    return number;
}

void FindWorker::Reread()
{
    const std::lock_guard hold(lock_);
    // Only noted here; the next search acts on it.
    reread_ = true;
}

void FindWorker::Run()
{
    for (;;) {
        Request request;
        {
            std::unique_lock hold(lock_);
            wake_.wait(hold, [this] { return ending_ || pending_; });
            if (ending_)
                return;
            request = std::move(*pending_);
            pending_.reset();
        }
        Answer(request);
    }
}

void FindWorker::Answer(const Request& request)
{
    FoundBatch batch;
    batch.search = request.number;
    try {
        Find(request, batch);
    } catch (const Superseded&) {
        return;
    } catch (const std::exception& e) {
        // Stopping a statement can surface as an ordinary exception, so an outdated search must
        // not report it as an error.
        if (Outdated(request.number))
            return; // its statements were stopped
        if (dynamic_cast<const DatabaseError*>(&e)) {
            finder_.reset(); // the next search opens the catalogue again
            db_.reset();
        }
        // Rows not yet sent are dropped, but parts delivered earlier stand, so an error can follow
        // rows of the same search.
        batch.rows.clear();
        batch.error = IsCatalogueFailure(e) ? CatalogueFailureLine(settings_.catalogue, e) : FailureText(e);
    }
    if (Outdated(request.number))
        return;
    batch.last = true;
    batch.volumes = volumes_;
    deliver_(std::move(batch));
}

void FindWorker::Open()
{
    // The finder works on the database, so it goes first.
    finder_.reset();
    db_.reset();
    db_ = OpenCatalogue(settings_.catalogue, CatalogueAccess::read, settings_.busyTimeoutMs);
    // A search that a newer one has made useless stops in the middle of a
    // statement (reading the discs is never stopped half way).
    db_->StopWhen([this] { return searching_ != 0 && Outdated(searching_); });
    finder_ = std::make_unique<CatalogueFinder>(*db_, settings_.tables);
}

void FindWorker::Find(const Request& request, FoundBatch& batch)
{
    bool reread = false;
    {
        const std::lock_guard hold(lock_);
        // Read and cleared in one step under the lock; a Reread that comes during this search is
        // kept for the next.
        reread = std::exchange(reread_, false);
    }
    struct stat info {};
    // Only a missing file means no catalogue. After any other failure the zeroed `info` goes on,
    // and opening the catalogue is left to find the reason.
    if (::stat(settings_.catalogue.c_str(), &info) != 0 && errno == ENOENT) {
        finder_.reset();
        db_.reset();
        volumes_.reset();
        batch.noCatalogue = true;
        return;
    }
    // A catalogue put in place since (made by a first add, or rebuilt) is another file.
    const std::uint64_t file[2] = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    if (!finder_ || file[0] != opened_[0] || file[1] != opened_[1]) {
        Open();
        // Noted only once Open has succeeded. If it throws, finder_ is already empty, so the next
        // search tries again.
        opened_[0] = file[0];
        opened_[1] = file[1];
        volumes_.reset();
    } else if (reread) {
        finder_->Refresh();
        volumes_.reset();
    }
    if (!volumes_)
        volumes_ = std::make_shared<const std::vector<CataloguedVolume>>(finder_->Volumes());

    std::size_t found = 0;
    bool delivered = false;
    // Set only after the volumes are read, since zero keeps the stop condition false.
    searching_ = request.number;
    // Puts the zero back however the search ends, by an exception too.
    const struct Searched {
        std::uint64_t& searching;
        ~Searched() { searching = 0; }
    } searched{searching_};
    const CatalogueFinder::Outcome outcome = finder_->Find(request.query, [&](const FoundItem& item) {
        if (Outdated(request.number))
            throw Superseded{};
        batch.rows.push_back(RowOf(item, found++));
        // 600 rows go out as 64, then 512, and the last 24 stay in `batch` for Answer. With
        // exactly 64 the closing batch has no rows but is still sent.
        if (batch.rows.size() < (delivered ? kPart : kFirstPart))
            return;
        FoundBatch part;
        part.search = request.number;
        part.rows = std::move(batch.rows);
        part.volumes = volumes_;
        batch.rows.clear();
        deliver_(std::move(part));
        delivered = true;
    });
    // The totals travel in the closing batch alone, as they are known only when the search has
    // ended.
    batch.items = outcome.items;
    batch.limited = outcome.limited;
}
