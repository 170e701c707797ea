#include "cli/archive_block.h"

#include "archive/archive_or_image.h"
#include "cli/json_record.h"
#include "platform/open_in_directory.h"

#include <system_error>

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
            ArchivePiece& file = block_.emplace_back();
            AppendFileLine(file.block, options_, member.name);
            if (!member.error.empty())
                AddUnreadableFile(file.block, options_, Shown(member.path), member.error);
            else if (options_.LoadsFiles())
                AddLoadedFile(file.block, options_, Shown(member.path), member.file);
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

private:
    std::string Shown(const std::string& path) const { return shown_ + path.substr(opened_.size()); }

    ArchiveBlock& block_;
    const SweepOptions& options_;
    std::string opened_;
    std::string shown_;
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
    Pieces(block, options, opened, path).Directory(listing.root);
}
