#include "archive/disk_image.h"

#include "archive/archive_names.h"
#include "archive/fat_entries.h"
#include "archive/image_file_source.h"
#include "archive/tsk_handles.h"
#include "archive/tsk_image.h"
#include "krz/memory_source.h"
#include "krz/posix_file.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

namespace {

// FAT allows 65,536 entries in a directory, "." and ".." among them: the
// entries past those are named, not listed. A chain far longer is a damaged
// FAT, which the library would read into memory whole.
constexpr std::size_t kMaxEntries = 65534;
constexpr std::int64_t kMaxDirectoryBytes = std::int64_t{16} << 20;

// The partition's number as the partition table gives it: MBR primary
// partitions by their slot (1 to 4), logical ones from 5 on in the order of
// their chain, GPT entries by their slot from 1; `ordinal` where the table
// gives none.
std::string PartitionName(const TSK_VS_INFO& vs, const TSK_VS_PART_INFO& part, int& logical, int ordinal)
{
    int number = ordinal;
    if (vs.vstype == TSK_VS_TYPE_DOS && part.table_num > 0)
        number = logical++;
    else if (part.slot_num >= 0)
        number = part.slot_num + 1;
    return "p" + std::to_string(number);
}

bool Hidden(const TSK_FS_NAME& name)
{
    return !(name.flags & TSK_FS_NAME_FLAG_ALLOC) || !name.name || std::strcmp(name.name, ".") == 0 ||
           std::strcmp(name.name, "..") == 0;
}

} // namespace

struct DiskImage::State {
    std::unique_ptr<ByteSource> bytes;
    std::unique_ptr<TskImage> image;
    tsk::VolumeSystem partitions;
    std::vector<tsk::FileSystem> fileSystems; // one per volume; null where it cannot be read
    std::vector<DiskImageVolume> volumes;

    explicit State(std::unique_ptr<ByteSource> source) : bytes(std::move(source)), image(std::make_unique<TskImage>(*bytes))
    {
        // A bare file system first: a floppy's boot sector also ends in the
        // partition table's signature.
        if (tsk::FileSystem fs{tsk_fs_open_img(image->Get(), 0, TSK_FS_TYPE_FAT_DETECT)}) {
            volumes.push_back({"", {0, fs->root_inum}, ""});
            fileSystems.push_back(std::move(fs));
            return;
        }
        tsk_error_reset();
        // GPT asked for first: the library's detection finds both it and its
        // protective MBR, then drops the MBR without freeing it.
        partitions.reset(tsk_vs_open(image->Get(), 0, TSK_VS_TYPE_GPT));
        if (!partitions) {
            tsk_error_reset();
            partitions.reset(tsk_vs_open(image->Get(), 0, TSK_VS_TYPE_DETECT));
        }
        // The library refuses a whole table whose first or second entry
        // starts past the image's end (as random bytes would make one): asked
        // again as if the image went on, it is taken when a partition in it
        // holds a file system, the others named.
        bool claimed = false;
        if (!partitions) {
            tsk_error_reset();
            image->ClaimSize(std::int64_t{1} << 50);
            partitions.reset(tsk_vs_open(image->Get(), 0, TSK_VS_TYPE_GPT));
            if (!partitions) {
                tsk_error_reset();
                partitions.reset(tsk_vs_open(image->Get(), 0, TSK_VS_TYPE_DOS));
            }
            image->ClaimSize(bytes->Size());
            claimed = true;
        }
        if (!partitions) {
            tsk_error_reset();
            return;
        }
        int logical = 5;
        for (TSK_PNUM_T i = 0; i < partitions->part_count; ++i) {
            const TSK_VS_PART_INFO* part = tsk_vs_part_get(partitions.get(), i);
            if (!part || !(part->flags & TSK_VS_PART_FLAG_ALLOC))
                continue; // the table itself, the space between partitions
            DiskImageVolume volume{PartitionName(*partitions, *part, logical, static_cast<int>(volumes.size()) + 1), {}, ""};
            tsk::FileSystem fs{tsk_fs_open_vol(part, TSK_FS_TYPE_FAT_DETECT)};
            tsk_error_reset();
            if (fs)
                volume.root = {volumes.size(), fs->root_inum};
            else if (static_cast<std::int64_t>(part->start) >= bytes->Size() / partitions->block_size)
                volume.error = "the partition starts past the end of the image: it is cut short";
            else
                volume.error = "the partition holds no FAT file system that can be read";
            volumes.push_back(std::move(volume));
            fileSystems.push_back(std::move(fs));
        }
        if (claimed && std::none_of(fileSystems.begin(), fileSystems.end(), [](const auto& fs) { return fs != nullptr; })) {
            volumes.clear(); // no table after all
            fileSystems.clear();
            partitions.reset();
            return;
        }
        if (volumes.size() == 1)
            volumes.front().name.clear(); // one partition is the image's root
    }

    // The clusters of the volume of `address`, from its boot sector.
    FatGeometry GeometryOf(const DiskImageAddress& address) const
    {
        const TSK_FS_INFO& fs = FileSystemOf(address);
        std::uint8_t boot[64] = {};
        try {
            if (bytes->ReadAt(fs.offset, boot, sizeof boot) < sizeof boot)
                return {};
        } catch (const std::system_error&) {
            return {};
        }
        return FatGeometryOf(boot);
    }

    TSK_FS_INFO& FileSystemOf(const DiskImageAddress& address) const
    {
        if (address.volume >= fileSystems.size() || !fileSystems[address.volume])
            throw DiskImageError("no such file system in the image");
        return *fileSystems[address.volume];
    }

    // The entry at `address` with its data runs, which the library finds by
    // following the FAT chain.
    std::pair<tsk::File, const TSK_FS_ATTR*> Open(const DiskImageAddress& address, const char* what) const
    {
        tsk::File file{tsk_fs_file_open_meta(&FileSystemOf(address), nullptr, address.inode)};
        if (!file || !file->meta)
            throw DiskImageError(tsk::LastError(std::string(what) + " cannot be read"));
        const TSK_FS_ATTR* attr = tsk_fs_file_attr_get(file.get());
        if (!attr)
            throw DiskImageError("its clusters cannot be found: " + tsk::LastError("the FAT is damaged"));
        return {std::move(file), attr};
    }

    // Whether some of the data runs lie past the end of the image.
    bool PastTheEnd(const TSK_FS_ATTR& attr) const
    {
        if (attr.flags & TSK_FS_ATTR_RES)
            return false;
        const TSK_FS_INFO& fs = *attr.fs_file->fs_info;
        const auto size = static_cast<std::uint64_t>(bytes->Size());
        for (const TSK_FS_ATTR_RUN* run = attr.nrd.run; run; run = run->next) {
            const std::uint64_t blocks = size / fs.block_size;
            const std::uint64_t start = static_cast<std::uint64_t>(fs.offset) / fs.block_size;
            if (!(run->flags & TSK_FS_ATTR_RUN_FLAG_FILLER) && (run->addr > blocks || run->len > blocks - run->addr ||
                                                                 start > blocks - run->addr - run->len))
                return true;
        }
        return false;
    }

    // Reads the file's data through `read`, which gets a ByteSource.
    template <typename Read>
    auto WithSource(const TSK_FS_FILE& file, const TSK_FS_ATTR& attr, Read read) const
    {
        const TSK_FS_INFO& fs = *file.fs_info;
        if (attr.flags & TSK_FS_ATTR_RES) {
            MemorySource source({attr.rd.buf, attr.rd.buf_size}, file.meta->size);
            return read(source);
        }
        ImageFileSource source(*bytes, fs.offset, fs.block_size, attr.nrd.run, file.meta->size);
        try {
            return read(source);
        } catch (const std::system_error& e) {
            throw DiskImageError(source.Failure().empty() ? e.code().message() : source.Failure());
        }
    }
};

namespace {

std::unique_ptr<ByteSource> BytesOf(const Source& source)
{
    if (source.inMemory)
        return std::make_unique<MemorySource>(source.bytes, static_cast<std::int64_t>(source.bytes.size()));
    return std::make_unique<PosixFile>(source.dirFd, source.name, source.shownPath);
}

} // namespace

DiskImage::DiskImage(const Source& source) : state_(std::make_unique<State>(BytesOf(source))) {}

DiskImage::~DiskImage() = default;

bool DiskImage::Recognised() const { return !state_->volumes.empty(); }

bool DiskImage::Readable() const
{
    return std::any_of(state_->fileSystems.begin(), state_->fileSystems.end(), [](const auto& fs) { return fs != nullptr; });
}

const std::vector<DiskImageVolume>& DiskImage::Volumes() const { return state_->volumes; }

void DirectoryBlocks::Take(std::size_t volume, const std::vector<Run>& runs)
{
    if (runs.empty())
        return;
    if (starts_.count({volume, runs.front().first}))
        throw DiskImageRepeat("the directory is one met before (the image's directories loop): skipped");
    const auto overlaps = [&](const Run& run) {
        const auto next = taken_.lower_bound({volume, run.first});
        if (next != taken_.end() && next->first.first == volume && next->first.second - run.first < run.count)
            return true;
        if (next == taken_.begin())
            return false;
        const auto before = std::prev(next);
        return before->first.first == volume && before->second > run.first;
    };
    std::vector<Run> taken;
    for (const Run& run : runs) {
        if (run.count == 0)
            continue;
        if (overlaps(run)) {
            for (const Run& back : taken) // as if none was taken: its own chain may have looped
                taken_.erase({volume, back.first});
            throw DiskImageRepeat("its clusters are another directory's too, or its own again (the FAT is "
                                  "cross-linked): skipped");
        }
        taken_.emplace(std::pair{volume, run.first}, run.first + run.count);
        taken.push_back(run);
    }
    starts_.emplace(std::pair{volume, runs.front().first}, true);
}

DiskImageDirectory DiskImage::List(const DiskImageAddress& address, DirectoryBlocks* blocks)
{
    TSK_FS_INFO& fs = state_->FileSystemOf(address);
    const bool fat32 = fs.ftype == TSK_FS_TYPE_FAT32;
    DiskImageDirectory directory;
    std::vector<FatEntry> stored; // the entries as the directory's bytes hold them
    {
        const auto [file, attr] = state_->Open(address, "the directory");
        if (file->meta->size > kMaxDirectoryBytes)
            throw DiskImageError("its cluster chain is longer than a directory can be: the FAT is damaged");
        if (state_->PastTheEnd(*attr))
            throw DiskImageError("the image ends before the directory's data: it is cut short");
        if (blocks && !(attr->flags & TSK_FS_ATTR_RES)) {
            std::vector<DirectoryBlocks::Run> runs;
            for (const TSK_FS_ATTR_RUN* run = attr->nrd.run; run; run = run->next)
                if (!(run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)))
                    runs.push_back({run->addr, run->len});
            blocks->Take(address.volume, runs);
        }
        try {
            stored = state_->WithSource(*file, *attr, [&](ByteSource& source) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(source.Size(), 0)));
                bytes.resize(source.ReadAt(0, bytes.data(), bytes.size()));
                return FatEntries(bytes, fat32);
            });
        } catch (const DiskImageError&) {
            // the library's own reading says what is wrong
        }
    }
    tsk::Directory dir{tsk_fs_dir_open_meta(&fs, address.inode)};
    if (!dir) {
        const std::string& failure = state_->image->ReadFailure();
        throw DiskImageError(tsk::LastError(failure.empty() ? "the directory cannot be read" : failure));
    }
    // The stored entries the library gives, matched by short name in the
    // directory's order; the others it cannot follow. A name is its whole
    // long name as stored (the library cuts one of 16 parts or more short),
    // or its short name when its long name's checksum is broken.
    std::vector<std::size_t> byShortName(stored.size()); // indexes into stored
    for (std::size_t i = 0; i < stored.size(); ++i)
        byShortName[i] = i;
    std::stable_sort(byShortName.begin(), byShortName.end(),
                     [&](std::size_t a, std::size_t b) { return stored[a].shortName < stored[b].shortName; });
    std::vector<std::size_t> takenOfName(stored.size()); // at each name's first place in byShortName
    std::vector<bool> given(stored.size());
    std::vector<const FatEntry*> storedOf(tsk_fs_dir_getsize(dir.get()));
    for (std::size_t i = 0; i < storedOf.size(); ++i) {
        const TSK_FS_NAME* name = tsk_fs_dir_get_name(dir.get(), i);
        if (!name || Hidden(*name))
            continue;
        const std::string_view shortName = name->shrt_name && *name->shrt_name ? name->shrt_name : name->name;
        const auto first = std::lower_bound(byShortName.begin(), byShortName.end(), shortName,
                                            [&](std::size_t a, std::string_view b) { return stored[a].shortName < b; });
        const auto at = static_cast<std::size_t>(first - byShortName.begin());
        const std::size_t next = at < stored.size() ? at + takenOfName[at] : at;
        if (next < stored.size() && stored[byShortName[next]].shortName == shortName) {
            ++takenOfName[at];
            given[byShortName[next]] = true;
            storedOf[i] = &stored[byShortName[next]];
        }
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const FatEntry& entry = stored[i];
        if (!given[i] && (entry.directory || IsKrzName(entry.shortName) || IsArchiveName(entry.shortName)))
            directory.unfollowed.push_back({entry.shortName, UnfollowedReason(entry, state_->GeometryOf(address), fat32)});
    }
    std::size_t listed = 0;
    for (std::size_t i = 0; i < storedOf.size(); ++i) {
        const TSK_FS_NAME* name = tsk_fs_dir_get_name(dir.get(), i);
        if (!name || Hidden(*name))
            continue;
        if (listed == kMaxEntries) {
            ++directory.beyond;
            continue;
        }
        ++listed;
        const FatEntry* own = storedOf[i];
        DiskImageEntry entry{own && own->brokenLongName ? own->shortName
                             : own && !own->longName.empty() ? own->longName
                                                             : std::string(name->name),
                             {address.volume, name->meta_addr}, false};
        if (entry.name.empty() || entry.name.find('/') != std::string::npos) {
            ++directory.unnamed;
            continue;
        }
        if (name->type == TSK_FS_NAME_TYPE_DIR) {
            directory.subdirectories.push_back(std::move(entry));
        } else if (name->type == TSK_FS_NAME_TYPE_REG) {
            if (IsKrzName(entry.name)) {
                directory.files.push_back(std::move(entry));
            } else if (IsArchiveName(entry.name)) {
                entry.archive = true;
                directory.subdirectories.push_back(std::move(entry));
            }
        } // the library's own entries for the FAT areas are of other types
    }
    tsk_error_reset();
    const auto byName = [](const DiskImageEntry& a, const DiskImageEntry& b) { return NameLess(a.name, b.name); };
    std::stable_sort(directory.subdirectories.begin(), directory.subdirectories.end(), byName);
    std::stable_sort(directory.files.begin(), directory.files.end(), byName);
    return directory;
}

KRZFile DiskImage::Load(const DiskImageAddress& address, const std::string& shownPath)
{
    const auto [file, attr] = state_->Open(address, "the file");
    return state_->WithSource(*file, *attr, [&](ByteSource& source) {
        KRZFile krz;
        krz.Load(shownPath, source);
        return krz;
    });
}

std::optional<std::vector<std::uint8_t>> DiskImage::ReadFile(const DiskImageAddress& address, std::int64_t limit)
{
    const auto [file, attr] = state_->Open(address, "the file");
    if (file->meta->size > limit)
        return std::nullopt;
    return state_->WithSource(*file, *attr, [](ByteSource& source) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(source.Size(), 0)));
        bytes.resize(source.ReadAt(0, bytes.data(), bytes.size()));
        return std::optional(std::move(bytes));
    });
}
