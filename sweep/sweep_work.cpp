// The work of a sweep that any of its threads does: taking the next piece,
// reading a directory or an archive, loading files, looking at a directory
// again, and publishing what it gave.
#include "sweep/sweep_state.h"

#include "archive/archive_names.h"
#include "archive/archive_or_image.h"
#include "archive/archive_reader.h"
#include "krz/posix_file.h"
#include "sweep/listed_file.h"
#include "platform/directory_reading.h"
#include "platform/failure.h"
#include "platform/file_stamp.h"
#include "platform/path_rules.h"
#include "platform/read_freshness.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace sweep {

namespace {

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

DirectoryIdentity IdentityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), Nanoseconds(info.st_mtim)};
}

// A node's whole path, from its parent's where that is known.
std::shared_ptr<const std::string> PathOf(const Node* node)
{
    const Node* parent = node->parent;
    if (!parent || !parent->path)
        return std::make_shared<const std::string>(node->Path());
    auto path = std::make_shared<std::string>();
    JoinPath(*path, *parent->path, node->name);
    return path;
}

// A heavy load (Shared::kHeavyArea): one of those that may run at once,
// waited for, and given back when it ends.
class HeavyLoad {
public:
    // Waits for one of the loads that may run at once (each ends without
    // waiting for anything, so the wait ends), and counts what it will hold
    // in the budget while it runs, so that the other threads take no new
    // work meanwhile if that spends it.
    HeavyLoad(Shared& shared, bool heavy) : shared_(heavy ? &shared : nullptr)
    {
        if (!shared_)
            return;
        for (;;) {
            int left = shared_->heavyLeft.load();
            if (left > 0 && shared_->heavyLeft.compare_exchange_weak(left, left - 1))
                break;
            const std::uint32_t seen = shared_->heavyDone.Prepare();
            if (shared_->heavyLeft.load() > 0 || shared_->stop.load())
                shared_->heavyDone.Cancel();
            else
                shared_->heavyDone.Wait(seen, std::chrono::steady_clock::time_point::max());
            if (shared_->stop.load()) {
                shared_->heavyLeft.fetch_sub(1); // given back by the destructor as any other
                break;
            }
        }
        shared_->Hold(Shared::kHeavyHolds);
    }
    ~HeavyLoad()
    {
        if (shared_) {
            shared_->held.fetch_sub(Shared::kHeavyHolds);
            shared_->heavyLeft.fetch_add(1);
            shared_->heavyDone.Notify();
        }
    }
    HeavyLoad(const HeavyLoad&) = delete;
    HeavyLoad& operator=(const HeavyLoad&) = delete;

private:
    Shared* shared_;
};

// A catalogue this large is let go of once its text is made, not kept for
// the thread's next file.
constexpr std::int32_t kKeptObjects = 4096;

} // namespace

void Shared::Work(unsigned thread)
{
    const bool own = ThreadDirectories::TakeOwnTable(openAtStart);
    if (!own)
        sharing.fetch_add(1);
    int unknown = 0;
    tables.compare_exchange_strong(unknown, own ? 1 : -1); // the first worker tells whether the others may be many
    started.fetch_add(1);
    MakeWorkerIfNone(); // the others were not made before it told
    Hands hands(rootFd, own ? ownWorkerKeeps : kSharedWorkerKeeps, thread);
    Item item;
    while (!stop.load()) {
        if (TakeUrgent(hands))
            continue;
        if (!TakeWork(hands, item)) {
            // Nothing to take: sleep until work is offered, the budget or the
            // pause is over, or the sweep ends (Beacon's protocol: one more
            // look after counting itself among the waiters).
            const std::uint32_t seen = work.Prepare();
            idle.fetch_add(1);
            bool urgent = false;
            {
                const std::lock_guard hold(urgentLock);
                urgent = !looks.empty() || !loads.empty() || !needed.empty();
            }
            if (stop.load() || urgent || TakeWork(hands, item))
                work.Cancel();
            else
                work.Wait(seen, std::chrono::steady_clock::time_point::max());
            idle.fetch_sub(1);
            if (!item.node)
                continue;
        }
        Execute(item, hands);
        item = Item();
    }
    if (!own)
        sharing.fetch_sub(1);
}

bool Shared::TakeUrgent(Hands& hands)
{
    std::shared_ptr<LookRequest> look;
    std::shared_ptr<LoadRequest> load;
    Item item;
    {
        const std::lock_guard hold(urgentLock);
        if (!looks.empty()) {
            look = std::move(looks.front());
            looks.pop_front();
        } else if (!needed.empty()) {
            item = std::move(needed.front());
            needed.pop_front();
        } else if (!loads.empty()) {
            load = std::move(loads.front());
            loads.pop_front();
        } else {
            return false;
        }
    }
    if (item.node) {
        if (!item.node->dropped.load())
            Execute(item, hands);
        return true;
    }
    if (look) {
        const int fd = OpenNode(look->node.get(), hands);
        look->look = fd >= 0 ? MakeLook(fd, look->after, look->known, look->trusted) : std::make_unique<Look>();
        look->done.store(true);
        progress.Notify();
        return true;
    }
    try {
        if (settings.beforeRead) {
            settings.beforeRead(load->path, false);
            Changed();
        }
        const int fd = load->node->kind == Node::Kind::list ? AT_FDCWD : OpenNode(load->node.get(), hands);
        if (fd < 0 && fd != AT_FDCWD)
            throw std::system_error(-fd, std::generic_category(), load->path);
        auto krz = std::make_unique<KRZFile>();
        PosixFile source(fd, load->name, load->path);
        krz->Load(load->path, source);
        load->promise.set_value(std::move(krz));
    } catch (...) {
        load->promise.set_exception(std::current_exception());
    }
    return true;
}

bool Shared::TakeWork(Hands& hands, Item& item)
{
    // None once the budget is spent (the caller then does what it waits for,
    // or waits for a quarter of it to be handed out).
    if (full.load(std::memory_order_relaxed))
        return false;
    if (Spent()) {
        full.store(true);
        return false;
    }
    const bool pausing = paused.load();
    const auto wanted = [&](const Item& top) {
        // Work done by another meanwhile, or dropped, is taken to be thrown away.
        if (top.node->dropped.load(std::memory_order_relaxed))
            return true;
        if (top.IsRead() && top.node->state.load(std::memory_order_relaxed) != Node::State::pending)
            return true;
        return !pausing || ItemBefore(top.node.get(), top.firstFile, pausePlace);
    };
    const unsigned own = hands.dirs.Thread();
    const std::size_t count = stacks.size();
    const auto valid = [](const Item& taken) {
        return !taken.node->dropped.load() && (!taken.IsRead() || taken.node->state.load() == Node::State::pending);
    };
    // The top that comes first in walk order, taken as its place tells now.
    for (int tries = 0; tries < 4; ++tries) {
        std::size_t best = count;
        WalkPlace first = WalkPlace::Last();
        for (std::size_t i = 0; i < count; ++i) {
            const WorkStack& stack = stacks[i];
            const unsigned owner = stack.TopOwner();
            if (stack.MayHold() && (owner == 0 || owner == own) && (best == count || stack.TopPlace() < first)) {
                best = i;
                first = stack.TopPlace();
            }
        }
        if (best == count)
            break;
        if (stacks[best].Take(own, item, wanted, pausing)) {
            if (valid(item)) {
                // Work is left: an idle worker for it, or else one more worker,
                // while the sweep may have one.
                if (stacks[best].MayHold()) {
                    if (idle.load() > 0)
                        work.Notify();
                    else
                        MakeWorkerIfNone();
                }
                return true;
            }
            item = Item();
            --tries; // thrown away: look again
        }
    }
    // Any stack's, from this thread's own on (the hints can be behind).
    for (std::size_t step = 0; step < count; ++step) {
        WorkStack& stack = stacks[(own + step) % count];
        while (stack.MayHold() && stack.Take(own, item, wanted, pausing)) {
            if (valid(item))
                return true;
            item = Item();
        }
    }
    return false;
}

bool Shared::ClaimRead(Node* node)
{
    Node::State expected = Node::State::pending;
    return node->state.compare_exchange_strong(expected, Node::State::taken);
}

void Shared::Execute(Item& item, Hands& hands)
{
    Node* node = item.node.get();
    if (!item.IsRead())
        LoadFiles(node, static_cast<std::size_t>(item.firstFile), hands);
    else if (ClaimRead(node))
        node->kind == Node::Kind::archive ? ReadArchive(node, hands) : ReadDirectory(node, hands);
}

void Shared::Offer(std::vector<Item>& items, unsigned thread)
{
    if (workers == 0) {
        items.clear(); // without workers the caller does each piece as it comes to it: none is kept for them
        return;
    }
    if (items.empty())
        return;
    const auto offered = static_cast<unsigned>(items.size());
    stacks[thread].PushInOrder(items);
    work.Notify(offered); // a worker for each piece, of those that wait (none: no system call)
    if (idle.load() == 0)
        MakeWorkerIfNone();
}

void Shared::Offer(Item item, unsigned thread)
{
    std::vector<Item> items;
    items.push_back(std::move(item));
    Offer(items, thread);
}

// Makes a worker when none is idle and the sweep may have more.
void Shared::MakeWorkerIfNone()
{
    if (made.load() >= workers || cannotMakeThreads.load())
        return;
    const std::lock_guard hold(threadsLock);
    unsigned wanted = workers;
    // Workers sharing the process's descriptors fit within its limit; until
    // the first tells which it is, it is the only one.
    const int known = tables.load();
    if (known == 0)
        wanted = std::min(wanted, 1u);
    else if (known < 0)
        wanted = std::min<unsigned>(wanted, descriptors.sharedWorkers);
    const unsigned now = made.load();
    if (now >= wanted || stop.load())
        return;
    // Each worker holds a place of the budget while it lives, taken as it is
    // made, so that what no worker holds is there for the readers of the
    // archives and images the sweep meets; a caller that does no work lends
    // its own place to the first.
    const bool lent = !settings.callerWorks && now == 0;
    if (!lent && budget.Take(1) == 0)
        return; // the budget is spent: the threads there are do the work
    try {
        threads.emplace_back([self = shared_from_this(), thread = now + 1, lent] {
            self->Work(thread);
            if (!lent)
                self->budget.Give(1);
        });
        made.store(now + 1);
    } catch (const std::system_error&) {
        if (!lent)
            budget.Give(1);
        cannotMakeThreads.store(true); // work goes on with the threads there are
    }
}

OpenPlan Shared::PlanFor(const Node* node, const ThreadDirectories& dirs) const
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

int Shared::OpenNode(const Node* node, Hands& hands) const
{
    if (!node->parent)
        return rootFd;
    const int held = hands.dirs.Fd(node->id);
    return held >= 0 ? held : hands.dirs.Open(PlanFor(node, hands.dirs));
}

std::unique_ptr<Look> Shared::MakeLook(int fd, const std::string& after, const DirectoryIdentity& known,
                                       bool trusted) const
{
    auto look = std::make_unique<Look>();
    look->changes = changes.load();
    look->at = FileClockNow();
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return look; // not made: taken as unchanged
    look->made = true;
    look->identity = IdentityOf(info);
    if (read_freshness::StillFresh(known, trusted, look->identity, look->at))
        return look;
    // Changed: what it holds now after `after`, each with its identity.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DirectoryRead read;
    if (copy >= 0 && ReadDirectoryAt(copy, listing::kFilePattern, archiveNames, false, read) == 0) {
        look->reread = true;
        for (DirectoryRead::Entry& sub : read.subdirectories) {
            struct stat seen {};
            if (!NameLess(after, sub.name) || (sub.archive && !settings.archives))
                continue;
            if (::fstatat(copy, sub.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0) {
                sub.device = static_cast<std::uint64_t>(seen.st_dev);
                sub.inode = static_cast<std::uint64_t>(seen.st_ino);
            }
            look->subdirectories.push_back(std::move(sub));
        }
    }
    if (copy >= 0)
        ::close(copy);
    return look;
}

void Shared::ReadDirectory(Node* node, Hands& hands)
{
    if (settings.beforeRead) {
        settings.beforeRead(node->Path(), true);
        Changed();
    }
    Node* parent = node->parent;
    const bool isRoot = parent == nullptr;
    // The path, for the files' loads and texts, is made now where that is
    // cheap; deep down only once the directory turns out to hold files.
    std::shared_ptr<const std::string> path;
    if (node->depth <= kPinDepth)
        path = PathOf(node);
    const std::int64_t started = FileClockNow();
    int fd = rootFd;
    if (!isRoot) {
        // Through its parent, held open, which is looked at first (sweep_state.h: Looks).
        const int parentFd = OpenNode(parent, hands);
        if (parentFd >= 0) {
            node->look = MakeLook(parentFd, node->name, parent->identity, parent->trusted);
            fd = hands.dirs.Open({node->id, parent->parent ? parent->id : 0, node->name});
        } else {
            fd = hands.dirs.Open(PlanFor(node, hands.dirs));
        }
    }
    int error = fd < 0 ? -fd : 0;
    struct statx info {};
    if (error == 0 && ::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MTIME | STATX_BTIME, &info) != 0)
        error = errno;
    const DirectoryIdentity identity{static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                                     info.stx_ino, Nanoseconds(info.stx_mtime)};
    const std::int64_t birth = (info.stx_mask & STATX_BTIME) ? Nanoseconds(info.stx_btime) : 0;
    if (error == 0 && identity.device != rootDevice)
        error = EXDEV; // another volume mounted there: not the root's drive
    if (error == 0 && ::faccessat(fd, ".", R_OK | X_OK, 0) != 0)
        error = EACCES;
    if (error == 0)
        for (const Node* above = parent; above; above = above->parent)
            if (above->identity.device == identity.device && above->identity.inode == identity.inode &&
                above->birth == birth) {
                error = ELOOP; // a way back up (a bind mount): entered already
                break;
            }
    DirectoryRead read;
    if (error == 0)
        error = ReadDirectoryAt(fd, listing::kFilePattern, archiveNames, false, read);
    if (error != 0) {
        hands.dirs.Forget(node->id);
        node->failure = SystemFailure(error);
        node->refused = node->failure.kind == FailureKind::refused && !isRoot;
        Publish(node, Gone(error) || error == EXDEV ? Node::State::gone : Node::State::failed);
        return;
    }
    try {
        node->identified = true;
        node->identity = identity;
        node->birth = birth;
        node->readStarted = started;
        node->trusted = read_freshness::Trusted(identity, started);
        const std::size_t listing = ListingBytes(read);
        auto entries = std::make_shared<DirectoryEntries>();
        std::vector<Item> items;
        items.reserve(read.subdirectories.size());
        node->children.reserve(read.subdirectories.size());
        for (DirectoryRead::Entry& sub : read.subdirectories) {
            if (sub.archive && !settings.archives) { // passed by, and counted for the caller
                ++node->archivesPassedBy;
                continue;
            }
            const Node::Kind kind = sub.archive ? Node::Kind::archive : Node::Kind::directory;
            if (!sub.archive)
                entries->subdirectories.push_back({sub.name, false, identity.device, 0});
            NodeRef child = NewNode(node, std::move(sub.name), kind);
            child->owner = child->depth >= kPinDepth ? hands.dirs.Thread() : 0;
            child->place = node->place.Child(node->depth, node->children.size());
            items.push_back({child, -1});
            node->children.push_back(std::move(child));
        }
        entries->files = std::move(read.files);
        node->files.resize(entries->files.size());
        node->entries = std::move(entries);
        if (!path && !node->files.empty())
            path = PathOf(node);
        node->path = std::move(path);
        Count(node, listing);
        // A small directory's files are loaded before it is published, so
        // that the caller finds both done at once; a test's pause loads them in turn.
        const bool loadNow = !paused.load() && node->files.size() <= kChunk;
        if (!settings.loadFiles || loadNow)
            LoadFiles(node, 0, hands);
        Publish(node, Node::State::read);
        Offer(items, hands.dirs.Thread());
        // This thread holds it open: it loads the first files that wait itself.
        if (settings.loadFiles && !stop.load()) {
            std::size_t first = 0;
            while (first < node->files.size() && node->files[first].state.load() != FileSlot::State::pending)
                ++first;
            LoadFiles(node, first, hands);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the directory fails with that reason, as on a read that fails.
        node->children.clear();
        node->files.clear();
        node->entries.reset();
        node->failure = SystemFailure(ENOMEM);
        Publish(node, Node::State::failed);
    }
}

void Shared::LoadFiles(Node* node, std::size_t first, Hands& hands)
{
    std::vector<FileSlot>& slots = node->files;
    const bool published = node->Published();
    // A few files of the run that waits from `first` on, each claimed; the
    // rest of the run is there for others to take meanwhile.
    std::size_t count = 0;
    for (; first + count < slots.size() && (count < kChunk || !settings.loadFiles); ++count) {
        FileSlot::State expected = FileSlot::State::pending;
        if (!slots[first + count].state.compare_exchange_strong(expected, FileSlot::State::taken))
            break;
    }
    if (count == 0)
        return;
    const std::size_t end = first + count;
    if (published && end < slots.size() && slots[end].state.load() == FileSlot::State::pending)
        Offer(Item{NodeRef(node), static_cast<std::int32_t>(end)}, hands.dirs.Thread());
    // The files before the pause point only, while it is ahead.
    std::size_t limit = count;
    if (settings.loadFiles && paused.load())
        for (std::size_t i = 0; i < count; ++i)
            if (!ItemBefore(node, static_cast<std::int32_t>(first + i), pausePlace)) {
                limit = i;
                break;
            }
    const bool list = node->kind == Node::Kind::list;
    // The files of a list are opened by their own paths.
    int fd = list ? AT_FDCWD : OpenNode(node, hands);
    int openError = 0;
    if (fd < 0 && fd != AT_FDCWD) {
        // Opened by its path again: another directory, or a link, put at its
        // name since it was read is not it. Its files are then gone; another
        // directory's are never listed as its.
        openError = Gone(-fd) ? ENOENT : -fd;
    }
    const std::string directory = list || !node->path ? std::string() : *node->path;
    const std::string* names = node->entries->files.data() + first;
    std::vector<FileResult> results;
    results.reserve(count); // never more: the runs point into it
    TextRuns runs;
    TextRuns* joining = settings.joinFiles && settings.format ? &runs : nullptr;
    // Counted in `held` as they are made, once they come to kCountAfter;
    // again as the slots hold them in the end.
    std::size_t uncounted = 0;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        // Beyond the budget only one file more: the caller may be waiting for
        // it. None once the sweep is stopped.
        if (stop.load(std::memory_order_relaxed) ||
            (i > 0 && (Late(hands) ||
                       (settings.loadFiles && held.load(std::memory_order_relaxed) + uncounted >= settings.budget))))
            break;
        if (directory.empty())
            hands.path = names[i];
        else
            JoinPath(hands.path, directory, names[i]);
        FileResult& result = results.emplace_back();
        if (openError != 0) {
            result.record.loaded = true;
            result.record.failure = SystemFailure(openError);
            Format(names[i], hands.path, result, nullptr, hands.made, joining);
        } else if (settings.loadFiles) {
            if (settings.beforeRead) {
                settings.beforeRead(hands.path, false);
                Changed();
            }
            LoadOne(fd, names[i], hands, result, joining);
        } else {
            Format(names[i], hands.path, result, nullptr, hands.made, joining);
        }
        uncounted += results.back().Bytes();
        if (uncounted >= kCountAfter) {
            Count(node, uncounted);
            counted += uncounted;
            uncounted = 0;
        }
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        FileSlot& slot = slots[first + i];
        slot.bytes = results[i].Bytes();
        bytes += slot.bytes;
        slot.result = std::move(results[i]);
    }
    if (bytes > counted)
        Count(node, bytes - counted);
    else if (counted > bytes)
        GiveBack(node, counted - bytes);
    for (std::size_t i = 0; i < results.size(); ++i)
        slots[first + i].state.store(FileSlot::State::done);
    // What was not loaded (the budget is spent, or the pause lies ahead) waits for its turn.
    for (std::size_t i = first + results.size(); i < end; ++i)
        slots[i].state.store(FileSlot::State::pending);
    if (published) {
        progress.Notify();
        if (results.size() < count && !stop.load())
            Offer(Item{NodeRef(node), static_cast<std::int32_t>(first + results.size())}, hands.dirs.Thread());
    }
}

bool Shared::Late(const Hands& hands) const
{
    return hands.caller && hands.deadline != std::chrono::steady_clock::time_point::max() &&
           std::chrono::steady_clock::now() >= hands.deadline;
}

void Shared::LoadOne(int fd, const std::string& name, Hands& hands, FileResult& result, TextRuns* runs)
{
    try {
        LoadOneOrThrow(fd, name, hands, result, runs);
    } catch (const std::exception& e) {
        // Out of memory in the caller's hook, or on the way to a load: that
        // file's failure, as on any thread, never the end of the worker.
        result = FileResult();
        result.record.loaded = true;
        result.record.failure = FailureOf(e);
        if (runs)
            runs->End();
    }
}

void Shared::LoadOneOrThrow(int fd, const std::string& name, Hands& hands, FileResult& result, TextRuns* runs)
{
    const std::string& path = hands.path;
    if (settings.wanted) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, 0) != 0) {
            result.record.loaded = true;
            result.record.failure = SystemFailure(errno);
            Format(name, path, result, nullptr, hands.made, runs);
            return;
        }
        result.record.stamp = StampOf(info);
        const bool wanted = settings.wanted(path, false, result.record.stamp);
        Changed();
        if (!wanted)
            return; // the caller knows it as it is
    }
    SweptRecord& record = result.record;
    record.loaded = true;
    // A file formatted at once is loaded into the thread's catalogue; one
    // that is handed out as it is, into a catalogue of its own.
    std::unique_ptr<KRZFile> own = settings.format ? nullptr : std::make_unique<KRZFile>();
    KRZFile& krz = own ? *own : hands.catalogue;
    std::optional<HeavyLoad> heavy; // until its text is made
    try {
        // A file a directory listed is read from its first page; one given
        // by its path (anything a user may name) is looked at first.
        if (fd == AT_FDCWD) {
            PosixFile file(fd, name, path);
            krz.Load(path, file);
        } else {
            ListedFile file(fd, name, path);
            heavy.emplace(*this, file.ClaimedArea() >= kHeavyArea);
            krz.Load(path, file);
        }
        Describe(krz, record);
        result.catalogue = std::move(own);
    } catch (const std::exception& e) {
        record.tally = {};
        record.failure = FailureOf(e); // unreadable, or out of memory
    }
    Format(name, path, result, record.failure ? nullptr : &krz, hands.made, runs);
    // Its tally and record are taken: a large catalogue goes at once.
    if (!own && krz.OBJCount > kKeptObjects)
        krz = KRZFile();
}

void Shared::Format(const std::string& name, const std::string& path, FileResult& result, const KRZFile* loaded,
                    SweptText& made, TextRuns* runs) const
{
    if (!settings.format)
        return;
    SweptRecord& record = result.record;
    made.text.clear();
    made.pieces.clear();
    try {
        settings.format({name, path, loaded ? loaded : result.catalogue.get(), record.failure ? &record.failure : nullptr},
                        made);
        if (runs) {
            runs->Add(result, made.text, !made.pieces.empty());
        } else if (made.text.size() > TextRuns::kRunBytes) {
            result.text.swap(made.text); // a large text is not copied
            record.textAt = 0;
            record.textEnd = result.text.size();
        } else {
            result.text = made.text;
            record.textAt = 0;
            record.textEnd = result.text.size();
        }
        result.pieces = std::move(made.pieces);
    } catch (const std::exception& e) {
        // Out of memory making the text: the file fails with that reason.
        if (result.joined == 1)
            std::string().swap(result.text); // its room goes too
        result.pieces = {};
        record.tally = {};
        record.textAt = record.textEnd = 0;
        if (!record.failure)
            record.failure = FailureOf(e);
        if (runs)
            runs->End();
    }
    // A large scratch text goes: the next file's is most often small.
    if (made.text.capacity() > TextRuns::kRunBytes)
        std::string().swap(made.text);
    result.catalogue.reset();
}

void Shared::ReadArchive(Node* node, Hands& hands)
{
    Node* parent = node->parent;
    const bool isRoot = parent == nullptr;
    const std::string shown = node->Path();
    if (settings.beforeRead) {
        settings.beforeRead(shown, true);
        Changed();
    }
    NodeRef built;
    Failure failure;
    bool gone = false;
    try {
        int dir = AT_FDCWD;
        if (!isRoot) {
            dir = OpenNode(parent, hands);
            if (dir < 0)
                throw std::system_error(-dir, std::generic_category());
            if (parent->IsDisk()) // the look at the parent (sweep_state.h: Looks)
                node->look = MakeLook(dir, node->name, parent->identity, parent->trusted);
        }
        const std::string& opened = isRoot ? shown : node->name;
        FileStamp stamp;
        if (settings.wanted) {
            struct stat info {};
            if (::fstatat(dir, opened.c_str(), &info, 0) != 0)
                throw std::system_error(errno, std::generic_category());
            stamp = StampOf(info);
            const bool wanted = settings.wanted(shown, true, stamp);
            Changed();
            if (!wanted) {
                built = NewNode(nullptr, std::string(), Node::Kind::inside); // known to the caller as it is: not read
                built->skipped = true;
                built->entries = std::make_shared<DirectoryEntries>();
            }
        }
        if (!built) {
            // A disk image's members, and an ISO image's or zip's parts, load
            // on threads the sweep's budget lends (the readers taking no more
            // than they gain by).
            ArchiveListing listing =
                ReadArchiveOrImage(isRoot ? Source::Path(shown) : Source::At(dir, node->name, shown), budget);
            if (!listing.opened && listing.root.errors.empty() && !isRoot)
                gone = true; // named like a disk image, but none: a file like any other
            else if (!listing.opened && (listing.root.errors.empty() || (isRoot && !listing.recognised)))
                failure = {FailureKind::notArchive, "not a folder, disc image or archive"}; // asked for by name
            else
                built = BuildArchive(listing.root, nullptr);
        }
        if (built)
            built->stamp = stamp;
    } catch (const std::exception& e) {
        built.reset();
        failure = FailureOf(e); // unreadable, or out of memory
    }
    if (gone) {
        Publish(node, Node::State::gone);
        return;
    }
    if (!built) {
        node->failure = std::move(failure);
        Publish(node, Node::State::failed);
        return;
    }
    // The archive itself is the top of its tree, under its own name: the
    // built top's files, errors, share of the budget and subtrees move to it.
    node->entries = std::move(built->entries);
    node->files = std::move(built->files);
    node->errors = std::move(built->errors);
    node->skipped = built->skipped;
    node->stamp = built->stamp;
    node->held.fetch_add(built->held.exchange(0));
    for (NodeRef& child : built->children) {
        child->parent = node;
        node->refs.fetch_add(1);
        built->refs.fetch_sub(1); // still held by `built`: never the last
        node->children.push_back(std::move(child));
    }
    built->children.clear();
    const auto deepen = [](auto& self, Node* at) -> void {
        for (NodeRef& child : at->children) {
            child->depth = at->depth + 1;
            self(self, child.get());
        }
    };
    deepen(deepen, node);
    Publish(node, Node::State::read);
}

void Shared::Publish(Node* node, Node::State state)
{
    node->state.store(state);
    progress.Notify();
    if (node->dropped.load())
        Drop(node); // dropped meanwhile: its children and share go now
}

void Shared::Hold(std::size_t bytes)
{
    const std::size_t now = held.fetch_add(bytes) + bytes;
    std::size_t most = peak.load(std::memory_order_relaxed);
    while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
    }
}

void Shared::Count(Node* node, std::size_t bytes)
{
    if (bytes == 0)
        return;
    node->held.fetch_add(static_cast<std::int64_t>(bytes));
    Hold(bytes);
    if (node->dropped.load())
        GiveBack(node, static_cast<std::size_t>(std::max<std::int64_t>(node->held.exchange(0), 0)));
}

void Shared::GiveBack(Node* node, std::size_t bytes)
{
    if (bytes == 0)
        return;
    if (node)
        node->held.fetch_sub(static_cast<std::int64_t>(bytes));
    held.fetch_sub(bytes);
}

void Shared::Drop(Node* top)
{
    // In a loop, not by recursion: a dropped chain may be deep. (Most often
    // a node has no children: then nothing is allocated.)
    std::vector<Node*> todo;
    std::vector<NodeRef> letGo;
    for (Node* node = top;;) {
        node->dropped.store(true);
        held.fetch_sub(static_cast<std::size_t>(std::max<std::int64_t>(node->held.exchange(0), 0)));
        // A node still being read keeps its children until its reader
        // publishes it and, seeing it dropped, drops them (Publish).
        if (node->Published(std::memory_order_seq_cst) && !node->cleared.exchange(true)) {
            for (NodeRef& child : node->children)
                if (child) {
                    todo.push_back(child.get());
                    letGo.push_back(std::move(child));
                }
            node->children.clear();
        }
        if (todo.empty())
            break;
        node = todo.back();
        todo.pop_back();
    }
    // Let go of from the deepest up: each child's parent is still held by the time it goes.
    while (!letGo.empty())
        letGo.pop_back();
}

NodeRef Shared::NewNode(Node* parent, std::string name, Node::Kind kind)
{
    auto* node = new Node;
    node->id = nextId.fetch_add(1, std::memory_order_relaxed);
    if (parent) {
        node->parent = parent;
        parent->refs.fetch_add(1);
        node->depth = parent->depth + 1;
    }
    node->name = std::move(name);
    node->kind = kind;
    return NodeRef(node);
}

} // namespace sweep
