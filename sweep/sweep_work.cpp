// The work of a sweep that any of its threads does: taking the next item,
// reading a directory or an archive, loading files, and putting the results
// into the tree.
#include "sweep/sweep_state.h"

#include "archive/archive_names.h"
#include "archive/archive_or_image.h"
#include "archive/archive_reader.h"
#include "krz/posix_file.h"
#include "platform/directory_reading.h"
#include "platform/failure.h"
#include "platform/file_stamp.h"
#include "platform/path_rules.h"
#include "platform/read_freshness.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace sweep {

// Files loaded at once, by the thread that read their directory or took them.
constexpr std::size_t kChunk = 32;

// A directory's read, made ready without the lock to go into the tree.
struct DirectoryOutcome {
    std::shared_ptr<const std::string> path;
    std::int64_t started = 0; // the file clock before the look
    int error = 0;
    DirectoryIdentity identity;
    std::int64_t birth = 0;
    std::shared_ptr<DirectoryEntries> entries;
    std::vector<FileSlot> files;                 // done already when no file is loaded
    std::vector<std::unique_ptr<Node>> children; // not yet numbered
    std::size_t bytes = 0;                       // held for the listing
    std::size_t counted = 0;                     // of the files' results, in held_ already
    bool dropped = false;                        // the node was dropped meanwhile: nothing to publish
};

namespace {

// What a file's load failed of: a file that is no regular file is told
// apart from other failures of the system.
Failure LoadFailure(const std::exception& e)
{
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    if (system && IsNotRegularFile(system->code()))
        return {FailureKind::notRegular, system->code().message()};
    return FailureOf(e);
}

bool Gone(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

std::size_t ListingBytes(const DirectoryRead& read)
{
    std::size_t bytes = 0;
    for (const std::string& name : read.files)
        bytes += name.capacity() + sizeof(FileSlot) + sizeof name;
    for (const DirectoryRead::Entry& entry : read.subdirectories)
        bytes += 2 * entry.name.capacity() + sizeof(Node) + sizeof(Subdirectory);
    return bytes;
}

// Turns a directory's entries into what the tree holds of it.
void Prepare(DirectoryOutcome& outcome, DirectoryRead& read)
{
    outcome.bytes = ListingBytes(read);
    outcome.entries = std::make_shared<DirectoryEntries>();
    for (DirectoryRead::Entry& sub : read.subdirectories) {
        auto child = std::make_unique<Node>();
        child->kind = sub.archive ? Node::Kind::archive : Node::Kind::directory;
        if (!sub.archive)
            outcome.entries->subdirectories.push_back({sub.name, false, outcome.identity.device, 0});
        child->name = std::move(sub.name);
        outcome.children.push_back(std::move(child));
    }
    outcome.entries->files = std::move(read.files);
    outcome.files.resize(outcome.entries->files.size());
}

} // namespace

void Engine::Work()
{
    const bool own = ThreadDirectories::TakeOwnTable(openAtStart_);
    Lock lock(mutex_);
    ThreadDirectories dirs(rootFd_, own ? ownWorkerKeeps_ : kSharedWorkerKeeps, ++threadNumbers_);
    LoadScratch scratch;
    if (tables_ == 0) {
        // The first worker tells whether the others may be many.
        tables_ = own ? 1 : -1;
        Offered(pending_.size());
    }
    while (!stop_) {
        if (toFree_.Size() > 0) {
            Garbage mine;
            mine.Take(toFree_);
            lock.unlock();
            mine = Garbage();
            lock.lock();
            continue;
        }
        Item item;
        if (!TakeNext(item, dirs.Thread())) {
            ++idle_;
            work_.wait(lock);
            --idle_;
            continue;
        }
        Execute(item, dirs, scratch, lock, false);
    }
}

bool Engine::TakeNext(Item& item, unsigned thread)
{
    // The earliest work this thread may do: its own, or anyone's; none
    // once the budget is spent (the caller then does what it waits for).
    auto it = pending_.begin();
    for (int looked = 0; it != pending_.end() && it->node->owner != 0 && it->node->owner != thread; ++it)
        if (++looked == 16)
            return false;
    if (it == pending_.end())
        return false;
    if (full_ || held_ >= settings_.budget) {
        full_ = true;
        return false;
    }
    if (paused_ && !ItemBefore(*it, pausePlace_))
        return false;
    item = *it;
    pending_.erase(it);
    return true;
}

void Engine::Execute(const Item& item, ThreadDirectories& dirs, LoadScratch& scratch, Lock& lock, bool again)
{
    Node* node = item.node;
    if (!item.IsRead())
        LoadFiles(node, item.firstFile, dirs, scratch, lock);
    else if (node->kind == Node::Kind::archive)
        ReadArchive(node, dirs, lock);
    else
        ReadDirectory(node, dirs, scratch, lock, again);
}

OpenPlan Engine::PlanFor(const Node* node, const ThreadDirectories& dirs) const
{
    OpenPlan plan;
    plan.target = node->id;
    const Node* from = node->parent;
    while (from->parent && !dirs.Holds(from->id))
        from = from->parent;
    plan.from = from->parent ? from->id : 0;
    plan.below = node->PathBelow(from);
    if (node->identified) {
        plan.device = node->identity.device;
        plan.inode = node->identity.inode;
    }
    return plan;
}

void Engine::ReadDirectory(Node* node, ThreadDirectories& dirs, LoadScratch& scratch, Lock& lock, bool again)
{
    node->state = Node::State::taken;
    const std::uint64_t id = node->id;
    const bool isRoot = node == root_.get();
    const OpenPlan plan = isRoot ? OpenPlan{} : PlanFor(node, dirs);
    // The path, for the files' loads and texts, is made now where that is
    // cheap; deep down only once the directory turns out to hold files.
    std::shared_ptr<const std::string> path;
    if (node->depth <= kPinDepth)
        path = std::make_shared<const std::string>(node->Path());
    // A small directory's files are loaded before its read goes into the
    // tree, at one hold of the lock for both; a test's pause loads them in turn.
    const bool loadNow = settings_.loadFiles && !paused_;
    lock.unlock();

    DirectoryOutcome outcome;
    outcome.started = FileClockNow();
    const int fd = isRoot ? rootFd_ : dirs.Open(plan);
    struct statx info {};
    if (fd < 0)
        outcome.error = -fd;
    else if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MTIME | STATX_BTIME, &info) != 0)
        outcome.error = errno;
    else if (static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)) != rootKey_.device)
        outcome.error = EXDEV; // another volume mounted there: not the root's drive
    else if (::faccessat(fd, ".", R_OK | X_OK, 0) != 0)
        outcome.error = EACCES;
    const DirectoryIdentity identity{static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                                     info.stx_ino,
                                     Nanoseconds(info.stx_mtime)};
    outcome.birth = (info.stx_mask & STATX_BTIME) ? Nanoseconds(info.stx_btime) : 0;
    try {
        ReadAndLoad(node, id, fd, identity, path, loadNow, scratch, lock, outcome);
    } catch (const std::bad_alloc&) {
        // Out of memory: the directory fails with that reason, as on a read
        // that fails; what its loads had counted is let go of with it.
        const std::size_t counted = outcome.counted;
        const std::int64_t birth = outcome.birth;
        outcome = DirectoryOutcome{};
        outcome.error = ENOMEM;
        outcome.counted = counted;
        outcome.birth = birth;
    }
    if (!lock.owns_lock())
        lock.lock();
    if (outcome.dropped)
        return;
    const std::int32_t load = PublishDirectory(id, outcome, again, dirs);
    if (load >= 0) {
        const auto found = live_.find(id);
        if (found != live_.end())
            LoadFiles(found->second, load, dirs, scratch, lock);
    }
}

// The part of a directory's read that needs no lock (but for its path, deep
// down): its entries, and the loads of a small directory's files.
void Engine::ReadAndLoad(Node* node, std::uint64_t id, int fd, const DirectoryIdentity& identity,
                         std::shared_ptr<const std::string> path, bool loadNow, LoadScratch& scratch, Lock& lock,
                         DirectoryOutcome& outcome)
{
    DirectoryRead read;
    if (outcome.error == 0)
        outcome.error = ReadDirectoryAt(fd, listing::kFilePattern, archiveNames_, false, read);
    if (outcome.error == 0) {
        outcome.identity = identity;
        Prepare(outcome, read);
        if (!path && !outcome.files.empty()) {
            lock.lock();
            if (live_.count(id))
                path = std::make_shared<const std::string>(node->Path());
            lock.unlock();
            if (!path) {
                outcome.dropped = true;
                return;
            }
        }
        outcome.path = path;
        if (!settings_.loadFiles || (loadNow && outcome.files.size() <= kChunk)) {
            std::vector<FileResult> results(outcome.files.size());
            std::size_t done = 0;
            for (; done < results.size(); ++done) {
                // Loads stop when the budget is spent: the rest waits its turn.
                if (done > 0 && ((settings_.loadFiles && held_ >= settings_.budget) || CallerLate(scratch)))
                    break;
                const std::string& name = outcome.entries->files[done];
                JoinPath(scratch.path, *path, name);
                if (settings_.loadFiles)
                    results[done] = LoadOne(fd, scratch.path, name, scratch);
                else
                    Format(name, scratch.path, results[done]);
                Count(results[done], outcome.counted);
            }
            results.resize(done);
            Join(results);
            for (std::size_t i = 0; i < results.size(); ++i) {
                FileSlot& slot = outcome.files[i];
                slot.result = std::move(results[i]);
                slot.state = FileSlot::State::done;
                slot.bytes = slot.result.Bytes();
            }
        }
    }
}

std::int32_t Engine::PublishDirectory(std::uint64_t id, DirectoryOutcome& outcome, bool again, ThreadDirectories& dirs)
{
    Held(-static_cast<std::ptrdiff_t>(outcome.counted)); // counted again below with the node
    const auto found = live_.find(id);
    if (found == live_.end()) {
        dirs.Forget(id); // dropped meanwhile: the work is not wanted
        return -1;
    }
    Node* node = found->second;
    if (outcome.error != 0) {
        dirs.Forget(id);
        node->state = Gone(outcome.error) || outcome.error == EXDEV ? Node::State::gone : Node::State::failed;
        node->failure = SystemFailure(outcome.error);
        node->refused = node->failure.kind == FailureKind::refused && node != root_.get();
        Finished(node);
        return -1;
    }
    const Key key{outcome.identity.device, outcome.identity.inode, outcome.birth};
    node->identified = true;
    node->identity = outcome.identity;
    node->birth = outcome.birth;
    if (!again && (visited_.count(key) || inFlight_.count(key))) {
        // Reached again (a bind mount, or a loop back up): read for good only
        // if the caller comes to it before the other place.
        dirs.Forget(id);
        node->state = Node::State::deferred;
        Finished(node);
        return -1;
    }
    inFlight_.insert(key);
    node->readStarted = outcome.started;
    node->trusted = read_freshness::Trusted(outcome.identity, outcome.started);
    node->entries = std::move(outcome.entries);
    node->files = std::move(outcome.files);
    const bool filesWait =
        std::any_of(node->files.begin(), node->files.end(), [](const FileSlot& slot) { return slot.state != FileSlot::State::done; });
    if (filesWait)
        node->path = std::move(outcome.path);
    node->owner = node->depth >= kPinDepth ? dirs.Thread() : 0; // its files' loads too
    node->heldBytes = outcome.bytes;
    HoldNode(*node);
    std::size_t offered = 0;
    node->children = std::move(outcome.children);
    // The children follow one another in walk order, with nothing of anyone
    // else's between them: each goes in right after the one before.
    auto at = pending_.end();
    for (auto& child : node->children) {
        child->id = nextId_++;
        child->parent = node;
        child->depth = node->depth + 1;
        child->owner = child->depth >= kPinDepth ? dirs.Thread() : 0;
        live_[child->id] = child.get();
        at = at == pending_.end() ? pending_.insert({child.get(), -1}).first
                                  : pending_.insert(std::next(at), {child.get(), -1});
        ++offered;
    }
    node->state = Node::State::read;
    Offered(offered);
    Finished(node);
    // This thread holds the directory open: it loads the first files that wait itself.
    if (settings_.loadFiles)
        for (std::size_t i = 0; i < node->files.size(); ++i)
            if (node->files[i].state == FileSlot::State::pending)
                return static_cast<std::int32_t>(i);
    return -1;
}

void Engine::LoadFiles(Node* node, std::int32_t first, ThreadDirectories& dirs, LoadScratch& scratch, Lock& lock)
{
    const std::uint64_t id = node->id;
    const std::size_t start = static_cast<std::size_t>(first);
    // A few files of the run that waits from `first` on; the rest of the
    // run is there for others to take meanwhile.
    std::size_t count = 0;
    while (count < kChunk && start + count < node->files.size() &&
           node->files[start + count].state == FileSlot::State::pending)
        ++count;
    if (start + count < node->files.size() && node->files[start + count].state == FileSlot::State::pending) {
        pending_.insert({node, static_cast<std::int32_t>(start + count)});
        Offered(1);
    }
    const std::size_t limit = LoadLimit(node, start, count);
    // What is read without the lock is held here: the names (a read's
    // entries never change) and the directory's path.
    const std::shared_ptr<const DirectoryEntries> entries = node->entries;
    for (std::size_t i = start; i < start + count; ++i)
        node->files[i].state = FileSlot::State::taken;
    const bool held = dirs.Holds(id);
    const OpenPlan plan = held || node == root_.get() ? OpenPlan{id, id, {}} : PlanFor(node, dirs);
    const bool list = node->kind == Node::Kind::list;
    const std::shared_ptr<const std::string> directory = node->path;
    const bool isRoot = node == root_.get();
    lock.unlock();

    // The files of a list are opened by their own paths.
    int fd = list ? AT_FDCWD : isRoot ? rootFd_ : dirs.Fd(id);
    int openError = 0;
    if (fd == -1) {
        // Opened by its path again: another directory, or a link, put at its
        // name since it was read is not it. Its files are then gone; another
        // directory's are never listed as its.
        fd = dirs.Open(plan);
        if (fd < 0)
            openError = Gone(-fd) ? ENOENT : -fd;
    }
    std::size_t counted = 0;
    std::vector<FileResult> results = Load(fd, openError, list || !directory ? std::string() : *directory,
                                           entries->files, start, count, limit, scratch, counted);

    lock.lock();
    Complete(id, first, count, std::move(results), counted);
}

std::size_t Engine::LoadLimit(const Node* node, std::size_t first, std::size_t count) const
{
    if (!paused_)
        return count;
    for (std::size_t i = 0; i < count; ++i)
        if (!ItemBefore({const_cast<Node*>(node), static_cast<std::int32_t>(first + i)}, pausePlace_))
            return i;
    return count;
}

std::vector<FileResult> Engine::Load(int fd, int openError, const std::string& directory,
                                     const std::vector<std::string>& all, std::size_t first, std::size_t count,
                                     std::size_t limit, LoadScratch& scratch, std::size_t& counted) const
{
    std::vector<FileResult> results;
    results.reserve(count);
    const std::string* names = all.data() + first;
    for (std::size_t i = 0; i < count && i < limit; ++i) {
        // Beyond the budget only one file more: the caller may be waiting for it.
        if (i > 0 && (held_ >= settings_.budget || CallerLate(scratch)))
            break;
        std::string& path = scratch.path;
        if (directory.empty())
            path = names[i];
        else
            JoinPath(path, directory, names[i]);
        if (openError != 0) {
            FileResult& result = results.emplace_back();
            result.record.loaded = true;
            result.record.failure = SystemFailure(openError);
            Format(names[i], path, result);
        } else {
            results.push_back(LoadOne(fd, path, names[i], scratch));
        }
        Count(results.back(), counted);
    }
    Join(results);
    return results;
}

bool Engine::CallerLate() const { return callerHurried_ && std::chrono::steady_clock::now() >= callerDeadline_; }

// Any thread asks; only the caller's scratch leads on to the caller's own fields.
bool Engine::CallerLate(const LoadScratch& scratch) const { return &scratch == &callerScratch_ && CallerLate(); }

void Engine::Count(const FileResult& result, std::size_t& counted) const
{
    const std::size_t bytes = result.Bytes();
    held_ += bytes;
    counted += bytes;
}

void Engine::Join(std::vector<FileResult>& results) const
{
    if (settings_.joinFiles && settings_.format)
        JoinTexts(results.data(), results.size());
}

FileResult Engine::LoadOne(int fd, const std::string& path, const std::string& name, LoadScratch& scratch) const
{
    try {
        return LoadOneOrThrow(fd, path, name, scratch);
    } catch (const std::exception& e) {
        // Out of memory in the caller's hook, or on the way to a load: that
        // file's failure, as on any thread, never the end of the worker.
        FileResult result;
        result.record.loaded = true;
        result.record.failure = LoadFailure(e);
        return result;
    }
}

FileResult Engine::LoadOneOrThrow(int fd, const std::string& path, const std::string& name, LoadScratch& scratch) const
{
    FileResult result;
    if (settings_.wanted) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, 0) != 0) {
            result.record.loaded = true;
            result.record.failure = SystemFailure(errno);
            Format(name, path, result);
            return result;
        }
        result.record.stamp = StampOf(info);
        if (!settings_.wanted(path, false, result.record.stamp))
            return result; // the caller knows it as it is
    }
    SweptRecord& record = result.record;
    record.loaded = true;
    // A file formatted at once is loaded into the thread's catalogue; one
    // that is handed out as it is, into a catalogue of its own.
    std::unique_ptr<KRZFile> own = settings_.format ? nullptr : std::make_unique<KRZFile>();
    KRZFile& krz = own ? *own : scratch.catalogue;
    try {
        PosixFile file(fd, name, path);
        krz.Load(path, file);
        Describe(krz, record);
        result.catalogue = std::move(own);
    } catch (const std::exception& e) {
        record.tally = {};
        record.failure = LoadFailure(e); // unreadable, or out of memory
    }
    Format(name, path, result, record.failure ? nullptr : &krz);
    return result;
}

void Engine::Format(const std::string& name, const std::string& path, FileResult& result, const KRZFile* loaded) const
{
    if (!settings_.format)
        return;
    SweptRecord& record = result.record;
    try {
        SweptText made;
        settings_.format({name, path, loaded ? loaded : result.catalogue.get(), record.failure ? &record.failure : nullptr},
                         made);
        result.text = std::move(made.text);
        result.pieces = std::move(made.pieces);
    } catch (const std::exception& e) {
        // Out of memory making the text: the file fails with that reason.
        result.text = std::string();
        result.pieces = {};
        record.tally = {};
        if (!record.failure)
            record.failure = FailureOf(e);
    }
    record.textAt = 0;
    record.textEnd = result.text.size();
    result.catalogue.reset();
}

void Engine::Complete(std::uint64_t id, std::int32_t first, std::size_t taken, std::vector<FileResult> results,
                      std::size_t counted)
{
    Held(-static_cast<std::ptrdiff_t>(counted)); // counted again below, as the slots hold them now
    const auto found = live_.find(id);
    if (found == live_.end())
        return;
    Node* node = found->second;
    const std::size_t start = static_cast<std::size_t>(first);
    std::ptrdiff_t bytes = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        FileSlot& slot = node->files[start + i];
        slot.bytes = results[i].Bytes();
        bytes += static_cast<std::ptrdiff_t>(slot.bytes);
        slot.result = std::move(results[i]);
        slot.state = FileSlot::State::done;
    }
    Held(bytes);
    if (std::all_of(node->files.begin(), node->files.end(),
                    [](const FileSlot& slot) { return slot.state == FileSlot::State::done; }))
        node->path.reset(); // needed no more: the caller knows where it is
    // What was not loaded (the budget is spent, or the pause lies ahead) waits for its turn.
    const std::size_t end = start + results.size();
    if (end < start + taken) {
        for (std::size_t i = end; i < start + taken; ++i)
            node->files[i].state = FileSlot::State::pending;
        // The run that waited after these is joined to theirs.
        if (start + taken < node->files.size() && node->files[start + taken].state == FileSlot::State::pending)
            pending_.erase({node, static_cast<std::int32_t>(start + taken)});
        pending_.insert({node, static_cast<std::int32_t>(end)});
        Offered(1);
    }
    Finished(node);
}

void Engine::ReadArchive(Node* node, ThreadDirectories& dirs, Lock& lock)
{
    node->state = Node::State::taken;
    const std::uint64_t id = node->id;
    const Node* parent = node->parent;
    const bool isRoot = parent == nullptr;
    const OpenPlan plan = isRoot || parent == root_.get() ? OpenPlan{0, 0, {}} : PlanFor(parent, dirs);
    const std::uint64_t parentId = isRoot || parent == root_.get() ? 0 : parent->id;
    const std::string name = node->name;
    const std::string shown = node->Path();
    lock.unlock();

    std::unique_ptr<Node> built;
    Failure failure;
    bool gone = false;
    try {
        int dir = isRoot ? AT_FDCWD : dirs.Fd(parentId);
        if (dir == -1)
            dir = dirs.Open(plan);
        if (dir < 0 && dir != AT_FDCWD)
            throw std::system_error(-dir, std::generic_category());
        const std::string& opened = isRoot ? shown : name;
        FileStamp stamp;
        if (settings_.wanted) {
            struct stat info {};
            if (::fstatat(dir, opened.c_str(), &info, 0) != 0)
                throw std::system_error(errno, std::generic_category());
            stamp = StampOf(info);
            if (!settings_.wanted(shown, true, stamp)) {
                built = std::make_unique<Node>(); // known to the caller as it is: not read
                built->skipped = true;
                built->entries = std::make_shared<DirectoryEntries>();
            }
        }
        if (!built) {
            // A disk image's members, and an ISO image's or zip's parts, load
            // on threads of a budget of the sweep's size (the readers taking
            // no more than they gain by), until the engine lends its own.
            ThreadBudget budget(std::max(1u, settings_.jobs));
            ArchiveListing listing =
                ReadArchiveOrImage(isRoot ? Source::Path(shown) : Source::At(dir, name, shown), budget);
            if (!listing.opened && listing.root.errors.empty() && !isRoot)
                gone = true; // named like a disk image, but none: a file like any other
            else if (!listing.opened && (listing.root.errors.empty() || (isRoot && !listing.recognised)))
                failure = {FailureKind::notArchive, "not a folder, disc image or archive"}; // asked for by name
            else
                built = BuildArchive(listing.root);
        }
        if (built)
            built->stamp = stamp;
    } catch (const std::exception& e) {
        built.reset();
        failure = FailureOf(e); // unreadable, or out of memory
    }

    lock.lock();
    if (gone) {
        if (const auto found = live_.find(id); found != live_.end()) {
            found->second->state = Node::State::gone;
            Finished(found->second);
        }
        return;
    }
    PublishArchive(id, std::move(built), std::move(failure));
}

void Engine::Finished(const Node* node)
{
    ++finished_;
    if (callerWaiting_ && waitingFor_ == node)
        progress_.notify_one();
}

void Engine::Queue(Node* node) { pending_.insert({node, -1}); }

// Wakes a worker for each new item, and makes workers while none is idle.
void Engine::Offered(std::size_t items)
{
    for (std::size_t i = 0; i < items && i < idle_; ++i)
        work_.notify_one();
    unsigned wanted = settings_.jobs > 1 ? settings_.jobs - 1 : 0;
    // Workers sharing the process's descriptors fit within its limit; until
    // the first tells which it is, it is the only one.
    if (tables_ == 0)
        wanted = std::min(wanted, 1u);
    else if (tables_ < 0)
        wanted = std::min(wanted, descriptors_.sharedWorkers);
    for (std::size_t i = idle_; i < items && threads_ < wanted && !cannotMakeThreads_ && !stop_; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
            ++threads_;
        } catch (const std::system_error&) {
            cannotMakeThreads_ = true; // work goes on with the threads there are
        }
    }
}

void Engine::Held(std::ptrdiff_t bytes) { held_ += static_cast<std::size_t>(bytes); }

std::unique_ptr<Node> Engine::NewNode(Node* parent, std::string name, Node::Kind kind)
{
    auto node = std::make_unique<Node>();
    node->id = nextId_++;
    node->parent = parent;
    node->depth = parent ? parent->depth + 1 : 0;
    node->name = std::move(name);
    node->kind = kind;
    live_[node->id] = node.get();
    return node;
}

} // namespace sweep
