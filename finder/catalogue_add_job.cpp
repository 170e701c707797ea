/*
 * Adds one root on a thread of its own and turns each way it can end into an AddOutcome for
 * `done`. The two atomics are all that the threads share meanwhile: the progress callback
 * publishes the file count and reads the stop flag.
 */
#include "finder/catalogue_add_job.h"

#include "catalogue/catalogue_add.h"
#include "catalogue/catalogue_messages.h"
#include "platform/failure.h"
#include "text/shown_name.h"

#include <utility>

namespace {

// Thrown into the add when it is asked to stop: it commits nothing.
struct Stopped {};

} // namespace

// The thread gets its own settings, root and callback, so the caller's may go at once.
CatalogueAddJob::CatalogueAddJob(const FinderSettings& settings, std::string root, std::function<void(AddOutcome)> done)
    : thread_([this, settings, root = std::move(root), done = std::move(done)] { done(Add(settings, root)); })
{
}

CatalogueAddJob::~CatalogueAddJob()
{
    // Without the stop, the join would last as long as the whole add. `done` still runs before the
    // join returns, so it must not wait for the destroying thread.
    Stop();
    thread_.join();
}

AddOutcome CatalogueAddJob::Add(const FinderSettings& settings, const std::string& root)
{
    AddOutcome outcome;
    AddOptions options;
    options.tables = settings.tables;
    options.unreadable = [&outcome](const std::string& path, const std::string& reason) {
        // With 23 unreadable paths, 20 are kept and moreUnreadable ends at 3.
        if (outcome.unreadable.size() < kKeptUnreadable)
            outcome.unreadable.push_back(ShownName(path) + ": " + ShownName(reason));
        else
            ++outcome.moreUnreadable;
    };
    options.progress = [this](std::int64_t files) {
        files_.store(files, std::memory_order_relaxed);
        if (stop_.load(std::memory_order_relaxed))
            throw Stopped{};
    };
    try {
        CatalogueForWriting catalogue(settings.catalogue, settings.busyTimeoutMs);
        outcome.summary = AddSummaryLine(AddAndPlace(catalogue, root, options));
        outcome.added = true;
    } catch (const Stopped&) {
        outcome.stopped = true;
    } catch (const std::exception& e) {
        // A catalogue failure is tested first, as it may be a runtime_error too; what is neither,
        // such as bad_alloc, gets the general text.
        outcome.error = IsCatalogueFailure(e) ? CatalogueFailureLine(settings.catalogue, e)
                                              : dynamic_cast<const std::runtime_error*>(&e) ? NotAddedLine(e)
                                                                                             : FailureText(e);
    }
    return outcome;
}
