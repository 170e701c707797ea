#pragma once

#include "platform/directory_entries.h"
#include "platform/directory_handle.h"
#include "platform/read_freshness.h"

#include <chrono>
#include <functional>
#include <unordered_map>
#include <memory>
#include <set>
#include <string>

class DirectoryView;

// What one read of a directory found: its identity then, its subdirectories
// and every regular file in it (each list applies its own pattern).
struct DirectoryListing {
    DirectoryIdentity identity;
    DirectoryEntries entries;
};

// Directories that no read of the disk gives: those inside the images
// opened as drives, which are known by the path of the image file joined
// with the path inside it.
class DirectoryOverlay {
public:
    virtual ~DirectoryOverlay() = default;
    // The listing of `path` when it lies in one of the overlay's trees, else
    // null. Throws std::system_error naming the path when it lies in one
    // and is no directory of it.
    virtual std::shared_ptr<const DirectoryListing> ListingOf(const std::string& path) const = 0;
};

// The entries of directories, shared by every directory and file list of a
// run, shown or hidden. A path is looked at (one stat) to learn which
// directory it names now (device, inode); that directory is read again only
// when its modification time has changed since it was read, so a walk that
// returns to a directory after each of its subdirectories checks it with
// one stat instead of reading it again.
//
// A read is fresh as long as read_freshness says so; the cache's clock is
// FileClockNow unless it is given another.
//
// The cache keeps a directory while it is the directory of some view or
// lies above one; the rest goes from time to time. A path that an overlay
// holds is taken from it, never from the disk.
class DirectoryCache {
public:
    using Listing = std::shared_ptr<const DirectoryListing>;
    // Reads the entries of the directory open as `fd`, whose path is `path`;
    // throws std::system_error naming the path.
    using Reader = std::function<DirectoryEntries(int fd, const std::string& path)>;
    // The time now, in nanoseconds since the epoch of file times.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::chrono::nanoseconds kRacyMargin = read_freshness::kRacyMargin;

    DirectoryCache();
    DirectoryCache(Reader reader, Clock clock); // tests count the reads and set the time
    DirectoryCache(const DirectoryCache&) = delete;
    DirectoryCache& operator=(const DirectoryCache&) = delete;

    // The entries of `path` (a directory path without trailing "/"): from the
    // cache when still fresh, else read now. Throws std::system_error naming
    // the path when it cannot be examined or read.
    Listing Read(const std::string& path);
    // The overlay asked first for every path (none: the disk alone); it
    // must outlive the cache's use of it.
    void UseOverlay(const DirectoryOverlay* overlay) { overlay_ = overlay; }

    std::size_t Size() const { return cached_.size(); }

private:
    friend class DirectoryView;
    // A directory is known by its identity, not its path: hashing a deep
    // path costs as much as its length, and two paths to one directory
    // share its read.
    struct Key {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return std::hash<std::uint64_t>{}(key.inode * 31 + key.device); }
    };
    struct Cached {
        Listing listing;
        std::string path; // as read last
        bool trusted = false; // read well after the directory's last change
    };
    Listing Fresh(const DirectoryIdentity& identity, std::int64_t started) const;
    Listing Store(const std::string& path, const DirectoryIdentity& identity, std::int64_t started, const DirectoryHandle& dir);
    Listing Keep(const std::string& path, const DirectoryIdentity& identity, std::int64_t started, DirectoryEntries entries);
    void Prune(const std::string& reading);

    Reader reader_;
    Clock clock_;
    const DirectoryOverlay* overlay_ = nullptr;
    std::unordered_map<Key, Cached, KeyHash> cached_;
    std::set<const DirectoryView*> views_;
    std::size_t pruneAt_;
};

// One list's window on the cache: the directory it shows and that
// directory's entries.
class DirectoryView {
public:
    explicit DirectoryView(DirectoryCache& cache);
    ~DirectoryView();
    DirectoryView(const DirectoryView&) = delete;
    DirectoryView& operator=(const DirectoryView&) = delete;

    // Shows `path`, read through the cache. Throws std::system_error when it
    // cannot be read, and then keeps what it showed.
    void SetPath(const std::string& path);
    // Shows what `other` shows, from the same read: no second look at the disk.
    void ShowSameAs(const DirectoryView& other);
    // Shows `entries`, read elsewhere (by a sweep), as the entries of `path`.
    void Show(std::string path, std::shared_ptr<const DirectoryEntries> entries);

    const std::string& Path() const { return path_; }
    const DirectoryEntries& Entries() const { return *entries_; }

private:
    void Keep(DirectoryCache::Listing listing);

    DirectoryCache& cache_;
    std::string path_;
    std::shared_ptr<const DirectoryEntries> entries_; // of a read through the cache, or given to Show
};
