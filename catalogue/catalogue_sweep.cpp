#include "catalogue/catalogue_sweep.h"

#include "archive/archive_names.h"
#include "archive/archive_reader.h"
#include "platform/directory_walk.h"
#include "platform/open_in_directory.h"
#include "platform/path_rules.h"
#include "sweeper/listing.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace {

FileStamp StampOf(const struct stat& info)
{
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(info.st_ino)};
}

SweptEntry Entry(SweptEntry::Kind kind, std::string path, FileStamp stamp = {})
{
    SweptEntry entry;
    entry.kind = kind;
    entry.path = std::move(path);
    entry.stamp = stamp;
    return entry;
}

// Reads the archive that `open` opens into entries: the archive itself, then
// its members and what could not be read of it, all below `shown`.
class ArchiveEntries {
public:
    ArchiveEntries(CatalogueSweepVisitor& visitor, const CatalogueSweepOptions& options)
        : visitor_(visitor), options_(options)
    {
    }

    void Read(const std::string& shown, const std::string& fullPath, const FileStamp& stamp,
              const std::function<ArchiveListing(std::string& opened)>& open)
    {
        SweptEntry archive = Entry(SweptEntry::Kind::archive, shown, stamp);
        if (visitor_.Unchanged(SweptEntry::Kind::archive, shown, stamp)) {
            visitor_.Take(archive);
            return;
        }
        archive.read = true;
        if (options_.reading)
            options_.reading(fullPath);
        ArchiveListing listing;
        std::string opened;
        try {
            listing = open(opened);
        } catch (const std::system_error& e) {
            archive.error = e.code().message();
        }
        visitor_.Take(archive);
        if (!archive.error.empty())
            return;
        // The tree names everything below the path the archive was opened by.
        const auto inside = [&](const std::string& path) {
            const std::string rest = path.substr(std::min(opened.size() + 1, path.size()));
            return shown.empty() ? rest : rest.empty() ? shown : shown + "/" + rest;
        };
        ForEachMember(
            listing.root,
            [&](const KRZFile& krz) {
                SweptEntry member = Entry(SweptEntry::Kind::member, inside(krz.FileName), {krz.SizeOfFile, 0, 0});
                member.read = true;
                member.krz = krz;
                visitor_.Take(member);
            },
            [&](const ArchiveError& error) {
                SweptEntry entry = Entry(SweptEntry::Kind::error, inside(error.path));
                entry.error = error.reason;
                visitor_.Take(entry);
            });
    }

private:
    CatalogueSweepVisitor& visitor_;
    const CatalogueSweepOptions& options_;
};

class Sweep : public WalkVisitor {
public:
    Sweep(const std::string& root, const CatalogueSweepOptions& options, CatalogueSweepVisitor& visitor)
        : root_(root), options_(options), visitor_(visitor), archives_(visitor, options)
    {
    }

    bool Directory(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                   const std::vector<std::string>& files) override
    {
        for (const std::string& name : files)
            File(path, *dir, name);
        return true;
    }

    bool Unreadable(const std::string& path, int error, bool /*refused*/) override
    {
        SweptEntry entry = Entry(SweptEntry::Kind::unreadable, Inside(path));
        entry.error = std::strerror(error);
        visitor_.Take(entry);
        return true;
    }

    bool Archive(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                 const std::string& name) override
    {
        struct stat info {};
        if (::fstatat(dir->Fd(), name.c_str(), &info, 0) != 0)
            return true; // gone since the directory was read
        archives_.Read(Inside(path), path, StampOf(info), [&](std::string& opened) {
            ArchiveListing listing;
            OpenInDirectory(path, *dir, name, [&](const std::string& openable) {
                listing = ReadArchive(openable);
                opened = openable;
            });
            return listing;
        });
        return true;
    }

private:
    std::string Inside(const std::string& path) const
    {
        if (path.size() <= root_.size())
            return {};
        return path.substr(root_.back() == '/' ? root_.size() : root_.size() + 1);
    }

    void File(const std::string& dirPath, const DirectoryHandle& dir, const std::string& name)
    {
        const std::string path = JoinPath(dirPath, name);
        SweptEntry entry = Entry(SweptEntry::Kind::file, Inside(path));
        struct stat info {};
        if (::fstatat(dir.Fd(), name.c_str(), &info, 0) != 0) {
            if (errno == ENOENT)
                return; // gone since the directory was read
            entry.error = std::strerror(errno);
            visitor_.Take(entry);
            return;
        }
        entry.stamp = StampOf(info);
        if (!visitor_.Unchanged(SweptEntry::Kind::file, entry.path, entry.stamp)) {
            entry.read = true;
            if (options_.reading)
                options_.reading(path);
            try {
                OpenInDirectory(path, dir, name, [&](const std::string& openable) { entry.krz.Load(openable); });
            } catch (const std::system_error& e) {
                entry.error = e.code().message();
            }
        }
        visitor_.Take(entry);
    }

    std::string root_;
    const CatalogueSweepOptions& options_;
    CatalogueSweepVisitor& visitor_;
    ArchiveEntries archives_;
};

} // namespace

void SweepForCatalogue(const std::string& root, const CatalogueSweepOptions& options, CatalogueSweepVisitor& visitor)
{
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), root);
    if (S_ISDIR(info.st_mode)) {
        Sweep sweep(root, options, visitor);
        WalkDirectories(root, listing::kFilePattern, sweep, options.archives ? &IsArchiveName : nullptr);
        return;
    }
    ArchiveEntries(visitor, options).Read("", root, StampOf(info), [&](std::string& opened) {
        ArchiveListing listing = ReadArchive(root);
        if (!listing.opened)
            throw std::runtime_error(root + ": not a directory, disc image or archive");
        opened = root;
        return listing;
    });
}
