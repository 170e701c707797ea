#include "archive/image_registry.h"

#include "archive/archive_names.h"
#include "archive/archive_or_image.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unordered_map>

// One image's tree and, for looking paths up, its directories' listings and
// its members by path.
struct ImageRegistry::Tree {
    ArchiveDirectory root;
    std::unordered_map<std::string, std::shared_ptr<const DirectoryListing>> directories;
    std::unordered_map<std::string, const ArchiveMember*> members;

    void Index(const ArchiveDirectory& directory)
    {
        auto listing = std::make_shared<DirectoryListing>();
        for (const ArchiveMember& member : directory.files) {
            listing->entries.files.push_back(member.name);
            members.emplace(member.path, &member); // of two members of one name (a zip may hold them), the first
        }
        for (const ArchiveDirectory& subdirectory : directory.subdirectories) {
            listing->entries.subdirectories.push_back({subdirectory.name});
            Index(subdirectory);
        }
        directories.emplace(directory.path, std::move(listing));
    }
};

namespace {


bool HoldsAMember(const ArchiveDirectory& directory)
{
    return !directory.files.empty() ||
           std::any_of(directory.subdirectories.begin(), directory.subdirectories.end(), HoldsAMember);
}

bool HoldsAnError(const ArchiveDirectory& directory)
{
    return !directory.errors.empty() ||
           std::any_of(directory.subdirectories.begin(), directory.subdirectories.end(), HoldsAnError);
}

// What a reader made of a file: no image, when no reader took it and it is
// no archive by its name or content (or a disk image by its name that no
// reader recognised, which gives no reason); one that cannot be read, when
// it is one that way but nothing took it, or when a reader took it and read
// no member but reasons; else an image. A file of zeros reads as an empty
// tar archive: it is one only when its name says so.
ImageRegistry::Outcome Judge(const std::string& path, const ArchiveListing& listing)
{
    if (!listing.opened)
        return listing.recognised && HoldsAnError(listing.root) ? ImageRegistry::Outcome::unreadable
                                                                : ImageRegistry::Outcome::notAnImage;
    if (HoldsAMember(listing.root))
        return ImageRegistry::Outcome::image;
    if (HoldsAnError(listing.root))
        return ImageRegistry::Outcome::unreadable;
    if (listing.root.subdirectories.empty() && !IsArchiveName(LastComponent(path)))
        return ImageRegistry::Outcome::notAnImage;
    return ImageRegistry::Outcome::image;
}

} // namespace

bool ImageRegistry::StampOf(const std::string& path, FileStamp& stamp)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    stamp = ::StampOf(info);
    return true;
}

ImageRegistry::Outcome ImageRegistry::Open(const std::string& path)
{
    FileStamp stamp; // before the read: a change made while it reads is one after it
    if (!StampOf(path, stamp)) {
        Forget(path);
        return Outcome::unreadable;
    }
    if (const Image* known = Find(path); known && known->stamp == stamp)
        return Outcome::image;
    ArchiveListing listing;
    try {
        listing = ReadArchiveOrImage(Source::Path(path), threads_);
    } catch (const std::exception&) {
        Forget(path);
        return Outcome::unreadable;
    }
    if (const Outcome outcome = Judge(path, listing); outcome != Outcome::image) {
        Forget(path);
        return outcome;
    }
    auto tree = std::make_shared<Tree>();
    tree->root = std::move(listing.root);
    tree->Index(tree->root);
    if (Image* known = Find(path)) {
        known->stamp = stamp;
        known->tree = std::move(tree);
    } else {
        images_.push_back({path, stamp, std::move(tree)});
    }
    return Outcome::image;
}

bool ImageRegistry::Check(const std::string& path)
{
    return Find(path) && Open(path) == Outcome::image;
}

void ImageRegistry::ForgetGone()
{
    FileStamp stamp;
    std::erase_if(images_, [&](const Image& image) { return !StampOf(image.path, stamp); });
}

std::vector<std::string> ImageRegistry::Paths() const
{
    std::vector<std::string> paths;
    for (const Image& image : images_)
        paths.push_back(image.path);
    return paths;
}

ImageRegistry::Kind ImageRegistry::KindOf(const std::string& path) const
{
    const Image* image = Holder(path);
    if (!image || path == image->path)
        return Kind::outside;
    if (image->tree->directories.contains(path))
        return Kind::directory;
    return image->tree->members.contains(path) ? Kind::member : Kind::missing;
}

std::shared_ptr<const ArchiveMember> ImageRegistry::Member(const std::string& path) const
{
    const Image* image = Holder(path);
    if (!image)
        return nullptr;
    const auto found = image->tree->members.find(path);
    if (found == image->tree->members.end())
        return nullptr;
    return std::shared_ptr<const ArchiveMember>(image->tree, found->second);
}

std::shared_ptr<const DirectoryListing> ImageRegistry::ListingOf(const std::string& path) const
{
    const Image* image = Holder(path);
    if (!image)
        return nullptr;
    const auto found = image->tree->directories.find(path);
    if (found == image->tree->directories.end())
        throw std::system_error(image->tree->members.contains(path) ? ENOTDIR : ENOENT, std::generic_category(), path);
    return found->second;
}

const ImageRegistry::Image* ImageRegistry::Holder(const std::string& path) const
{
    for (const Image& image : images_)
        if (PathContains(image.path, path))
            return &image;
    return nullptr;
}

ImageRegistry::Image* ImageRegistry::Find(const std::string& path)
{
    for (Image& image : images_)
        if (image.path == path)
            return &image;
    return nullptr;
}

void ImageRegistry::Forget(const std::string& path)
{
    std::erase_if(images_, [&](const Image& image) { return image.path == path; });
}
