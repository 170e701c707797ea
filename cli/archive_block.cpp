#include "cli/archive_block.h"

#include "archive/archive_or_image.h"
#include "cli/json_record.h"
#include "platform/open_in_directory.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Turns the archive's tree into pieces. The tree names everything below the
// path the archive was opened by; the listing names it by its path in the sweep.
class Pieces {
public:
    Pieces(ArchiveBlock& block, const SweepOptions& options, const std::string& opened, const std::string& shown)
        : block_(block), options_(options), opened_(opened), shown_(shown)
    {
    }

    void Directory(const ArchiveDirectory& directory)
    {
        ArchivePiece& line = block_.emplace_back();
        line.kind = ArchivePiece::Kind::directory;
        line.path = Shown(directory.path);
        line.files = directory.files.size();
        for (const ArchiveMember& member : directory.files) {
            block_.emplace_back();
            members_.emplace_back(block_.size() - 1, &member);
        }
        for (const ArchiveDirectory& subdirectory : directory.subdirectories)
            Directory(subdirectory);
        for (const ArchiveError& error : directory.errors)
            Error(Shown(error.path), error.reason);
    }

    void Error(const std::string& path, const std::string& reason)
    {
        ArchivePiece& error = block_.emplace_back();
        error.kind = ArchivePiece::Kind::error;
        error.block.error = reason;
        error.block.path = path;
        if (options_.json)
            json_record::AppendError(error.block.text, path, reason);
    }

    // Formats the members' blocks, on the sweep's threads: a disk image's
    // thousands of files would wait for one another on this one.
    void FormatMembers()
    {
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i; (i = next++) < members_.size();) {
                const auto& [index, member] = members_[i];
                FileBlock& file = block_[index].block; // each block is formatted by one thread
                AppendFileLine(file, options_, member->name);
                if (!member->error.empty())
                    AddUnreadableFile(file, options_, Shown(member->path), member->error);
                else if (options_.LoadsFiles())
                    AddLoadedFile(file, options_, Shown(member->path), member->file);
            }
        };
        std::vector<std::thread> helpers;
        for (std::size_t i = 1; i < std::min<std::size_t>(options_.jobs, members_.size() / kMembersPerThread); ++i)
            helpers.emplace_back(work);
        work();
        for (std::thread& helper : helpers)
            helper.join();
    }

private:
    static constexpr std::size_t kMembersPerThread = 256;

    std::string Shown(const std::string& path) const { return shown_ + path.substr(opened_.size()); }

    ArchiveBlock& block_;
    const SweepOptions& options_;
    std::string opened_;
    std::string shown_;
    std::vector<std::pair<std::size_t, const ArchiveMember*>> members_; // their pieces, to format
};

} // namespace

void MakeArchiveBlock(ArchiveBlock& block, const SweepOptions& options, const std::string& path,
                      const DirectoryHandle& dir, const std::string& name)
{
    ArchiveListing listing;
    std::string opened;
    try {
        OpenInDirectory(path, dir, name, [&](const std::string& openable) {
            listing = ReadArchiveOrImage(openable, options.jobs);
            opened = openable;
        });
    } catch (const std::system_error& e) {
        Pieces(block, options, path, path).Error(path, e.code().message());
        return;
    }
    if (!listing.opened && listing.root.errors.empty())
        return; // named like a disk image, but none: a file like any other
    Pieces pieces(block, options, opened, path);
    pieces.Directory(listing.root);
    pieces.FormatMembers();
}
