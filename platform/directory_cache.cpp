/*
 * Keeps directory listings in memory and hands them out as shared pointers. A read asks the
 * overlay, then compares the directory's present identity with the cached one, and opens and reads
 * the directory only when that fails. Views register themselves with the cache, which uses their
 * paths to decide what to keep when it prunes. A view shares ownership of what it shows, so
 * pruning or replacing a cached listing never takes entries away from it.
 */
#include "platform/directory_cache.h"

#include "platform/path_rules.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace {

constexpr std::size_t kFirstPrune = 256;

DirectoryEntries ReadEveryFile(int fd, const std::string& path) { return ReadDirectoryEntries(fd, path, "*"); }

} // namespace

std::int64_t FileClockNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DirectoryCache::DirectoryCache() : DirectoryCache(ReadEveryFile, FileClockNow) {}

DirectoryCache::DirectoryCache(Reader reader, Clock clock)
    : reader_(std::move(reader)), clock_(std::move(clock)), pruneAt_(kFirstPrune)
{
}

DirectoryCache::Listing DirectoryCache::Read(const std::string& path)
{
    if (overlay_)
        if (Listing listing = overlay_->ListingOf(path))
            return listing;
    const std::int64_t started = clock_(); // before the look, so that a change during the read is after it
    // Taken before the entries are read: a change made in between then differs from the stored
    // identity, instead of being recorded as already seen.
    const DirectoryIdentity identity = IdentifyDirectory(path);
    if (Listing fresh = Fresh(identity, started))
        return fresh;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    return Store(path, identity, started, DirectoryHandle(fd));
}

DirectoryCache::Listing DirectoryCache::Fresh(const DirectoryIdentity& identity, std::int64_t started) const
{
    // A stale entry is left in place here; Keep overwrites it under the same key after the new
    // read.
    const auto found = cached_.find({identity.device, identity.inode});
    if (found == cached_.end())
        return nullptr;
    return read_freshness::StillFresh(found->second.listing->identity, found->second.trusted, identity, started)
               ? found->second.listing
               : nullptr;
}

DirectoryCache::Listing DirectoryCache::Store(const std::string& path, const DirectoryIdentity& identity,
                                              std::int64_t started, const DirectoryHandle& dir)
{
    return Keep(path, identity, started, reader_(dir.Fd(), path));
}

DirectoryCache::Listing DirectoryCache::Keep(const std::string& path, const DirectoryIdentity& identity,
                                             std::int64_t started, DirectoryEntries entries)
{
    auto listing = std::make_shared<const DirectoryListing>(DirectoryListing{identity, std::move(entries)});
    cached_[{identity.device, identity.inode}] = {listing, path, read_freshness::Trusted(identity, started)};
    if (cached_.size() >= pruneAt_) {
        Prune(path);
        // If 300 listings survive, the next prune comes at 600; if 10 do, at 256.
        pruneAt_ = std::max(kFirstPrune, 2 * cached_.size()); // so pruning costs a constant per read
    }
    return listing;
}

void DirectoryCache::Prune(const std::string& reading)
{
    for (auto it = cached_.begin(); it != cached_.end();) {
        bool held = PathContains(it->second.path, reading); // the view asking is not there yet
        for (const DirectoryView* view : views_)
            held = held || PathContains(it->second.path, view->Path());
        it = held ? std::next(it) : cached_.erase(it);
    }
}

DirectoryView::DirectoryView(DirectoryCache& cache)
    : cache_(cache), entries_(std::make_shared<const DirectoryEntries>())
{
    // From here on Prune reads this view's path through the pointer, so the view must unregister
    // before it dies, and the cache must outlive it.
    cache_.views_.insert(this);
}

DirectoryView::~DirectoryView() { cache_.views_.erase(this); }

void DirectoryView::Keep(DirectoryCache::Listing listing)
{
    // Fetched before the move below, which leaves `listing` null. The new pointer points at the
    // entries but owns the whole listing, so nothing is copied.
    const DirectoryEntries* entries = &listing->entries;
    entries_ = std::shared_ptr<const DirectoryEntries>(std::move(listing), entries);
}

void DirectoryView::SetPath(const std::string& path)
{
    std::string clean = WithoutTrailingSlash(path);
    // Read may throw, so path_ is set only afterwards and still matches the entries shown. During
    // the read path_ is the old directory, which is why Prune is given the new path separately.
    Keep(cache_.Read(clean));
    path_ = std::move(clean);
}

void DirectoryView::ShowSameAs(const DirectoryView& other)
{
    entries_ = other.entries_;
    path_ = other.path_;
}

void DirectoryView::Show(std::string path, std::shared_ptr<const DirectoryEntries> entries)
{
    // `entries` must not be null, since Entries() dereferences it unchecked. The path is stored as
    // given, without the trimming that SetPath does.
    entries_ = std::move(entries);
    path_ = std::move(path);
}
