/*
 * Walks the directories of an opened disk image on the calling thread and builds one tree from
 * them. Run sets up the root, hands each volume to Volume, and Fill recurses through the
 * directories below. Fill passes the files it lists to the loader, whose helpers write into tree
 * members while the walk goes on. Entries marked as archives go to Nested, which reads them whole
 * and enters the tree found inside. Problems met by the walk gather in one list that becomes the
 * root's errors at the end.
 */
#include "archive/disk_image_tree.h"

#include "archive/archive_or_image.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <system_error>

namespace {

// Directories a path may have inside an image; deeper ones are reported.
constexpr std::size_t kMaxDirectoryDepth = 256;

class ImageWalk {
public:
    // The lambda holds its own copy of `source`, because a handle may be opened long after this
    // constructor has returned.
    ImageWalk(DiskImage& image, const Source& source, ThreadBudget& budget)
        : image_(image), shownPath_(source.shownPath), depth_(source.depth), budget_(budget),
          loader_(image, [source] { return std::make_unique<DiskImage>(source); }, budget)
    {
    }

    ArchiveListing Run()
    {
        ArchiveListing listing;
        listing.opened = image_.Recognised();
        ArchiveDirectory& root = listing.root;
        root.name = LastComponent(shownPath_);
        root.path = shownPath_;
        root.isArchive = true;
        // The helpers write into the tree: they are done before it can go.
        struct Finish {
            // This guard is declared after `listing`, so it is destroyed first. Its destructor
            // runs once the return value is in place. Loads may therefore still be writing when
            // `return listing` is reached.
            MemberLoader& loader;
            ~Finish() { loader.Finish(); }
        } finish{loader_};
        const auto& volumes = image_.Volumes();
        // One volume without a name stands for the whole image, so its files go straight into the
        // root. Otherwise each volume gets a directory, which stays in the tree, empty, even when
        // the volume has an error.
        if (volumes.size() == 1 && volumes.front().name.empty()) {
            Volume(root, volumes.front());
        } else {
            for (const DiskImageVolume& volume : volumes) {
                ArchiveDirectory partition{volume.name, JoinPath(shownPath_, volume.name), false, {}, {}, {}};
                Volume(partition, volume);
                root.subdirectories.push_back(std::move(partition));
            }
            // Partitions whose names compare equal keep the order the image gives them. Sorting
            // here leaves the errors in walk order, since they are kept in a list of their own.
            std::stable_sort(root.subdirectories.begin(), root.subdirectories.end(),
                             [](const auto& a, const auto& b) { return NameLess(a.name, b.name); });
        }
        // Moving the list while helpers still run is possible because a failed load is written to
        // its member's `failure`, never to errors_.
        root.errors = std::move(errors_);
        return listing;
    }

private:
    // Fill's answer is not used here: a volume's top directory keeps its place even when its
    // clusters were listed before.
    void Volume(ArchiveDirectory& directory, const DiskImageVolume& volume)
    {
        if (!volume.error.empty())
            errors_.push_back({directory.path, {FailureKind::damagedImage, volume.error}});
        else
            Fill(directory, volume.root, 0);
    }

    // Lists the directory at `address` into `directory`; false when it is
    // one whose clusters were listed before, which then has no place in
    // the tree.
    bool Fill(ArchiveDirectory& directory, const DiskImageAddress& address, std::size_t level)
    {
        DiskImageDirectory listed;
        try {
            // The same blocks_ goes into every call, so a repeat is noticed across the whole walk
            // and not just below one parent. A repeated directory is dropped by its parent; one
            // that fails otherwise stays, empty. Either way nothing of it has reached the loader
            // yet.
            listed = image_.List(address, &blocks_);
        } catch (const DiskImageRepeat& e) {
            errors_.push_back({directory.path, FailureOf(e)});
            return false;
        } catch (const std::exception& e) {
            errors_.push_back({directory.path, FailureOf(e)});
            return true;
        }
        if (listed.unnamed > 0)
            errors_.push_back({directory.path, {FailureKind::damagedImage, "an entry whose name cannot be read: skipped"}});
        for (const auto& entry : listed.unfollowed)
            errors_.push_back({JoinPath(directory.path, entry.name), {FailureKind::damagedImage, entry.reason}});
        if (listed.beyond > 0)
            errors_.push_back({directory.path, {FailureKind::damagedImage,
                                                std::to_string(listed.beyond) +
                                                    " entries past the 65,534 a FAT directory holds: skipped"}});
        // Loaded while the walk goes on. Moving the directories around
        // moves their lists of files whole: the members stay put. They are
        // handed over in the order of their entries in the directory, so
        // that the library's cache, which starts a block at the first
        // sector asked for, reads each stretch of entries once.
        directory.files.reserve(listed.files.size());
        std::vector<std::size_t> order;
        // All members are in place before the first pointer is handed out, since growing the
        // vector later would leave the loader with dangling pointers. One index serves both lists
        // because directory.files starts empty.
        for (const DiskImageEntry& entry : listed.files) {
            order.push_back(directory.files.size());
            directory.files.push_back({entry.name, JoinPath(directory.path, entry.name), {}, {}});
        }
        // Only the loading order is sorted, and the files keep their listed order. Inodes 90, 12
        // and 40 give the order 1, 2, 0.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return listed.files[a].address.inode < listed.files[b].address.inode;
        });
        for (const std::size_t i : order)
            loader_.Add(listed.files[i].address, &directory.files[i]);
        for (const DiskImageEntry& entry : listed.subdirectories) {
            const std::string path = JoinPath(directory.path, entry.name);
            // Archives are tested first, so the directory limit does not hold them back; Nested
            // has its own. A volume's top directory is level 0. A directory at level 256 is still
            // listed, but its subdirectories are only reported.
            if (entry.archive) {
                Nested(directory, entry, path);
            } else if (level >= kMaxDirectoryDepth) {
                errors_.push_back({path, {FailureKind::passedBy, "the directory lies too many directories deep: skipped"}});
            } else {
                ArchiveDirectory child{entry.name, path, false, {}, {}, {}};
                if (Fill(child, entry.address, level + 1))
                    directory.subdirectories.push_back(std::move(child));
            }
        }
        return true;
    }

    void Nested(ArchiveDirectory& directory, const DiskImageEntry& entry, const std::string& path)
    {
        // depth_ counts archives within archives, not directories. Each nested source gets depth_
        // + 1, which is what ends the recursion.
        if (depth_ >= kMaxDepth) {
            errors_.push_back({path, {FailureKind::passedBy, "an archive nested more than four deep: skipped"}});
            return;
        }
        std::optional<std::vector<std::uint8_t>> bytes;
        try {
            // An unreadable file throws, while one over the limit comes back as an empty optional,
            // so the two are reported differently.
            bytes = image_.ReadFile(entry.address, kNestedLimit);
        } catch (const std::exception& e) {
            errors_.push_back({path, FailureOf(e)});
            return;
        }
        if (!bytes) {
            errors_.push_back({path, {FailureKind::passedBy, "an archive inside an archive larger than 256 MiB: skipped"}});
            return;
        }
        // Only the root of the nested listing is kept. Errors found inside stay with that root and
        // do not join errors_.
        directory.subdirectories.push_back(ReadArchiveOrImage(Source::Bytes(*bytes, path, depth_ + 1), budget_).root);
    }

    DiskImage& image_;
    std::string shownPath_;
    int depth_;
    ThreadBudget& budget_;
    DirectoryBlocks blocks_; // of the directories listed
    std::vector<ArchiveError> errors_;
    MemberLoader loader_;
};

} // namespace

ArchiveListing DiskImageTree(DiskImage& image, const Source& source, ThreadBudget& budget)
{
    return ImageWalk(image, source, budget).Run();
}
