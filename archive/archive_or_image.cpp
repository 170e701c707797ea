#include "archive/archive_or_image.h"

#include "archive/archive_names.h"
#include "archive/disk_image_tree.h"
#include "platform/path_rules.h"

namespace {

bool ArchiveOnly(const std::string& name) { return IsArchiveName(name) && !IsDiskImageName(name); }

template <typename ReadAsArchive>
ArchiveListing Choose(DiskImage& image, const std::string& shownPath, int depth, ReadAsArchive readAsArchive)
{
    if (image.Readable())
        return DiskImageTree(image, shownPath, depth);
    ArchiveListing archive = readAsArchive();
    if (archive.opened)
        return archive;
    if (image.Recognised())
        return DiskImageTree(image, shownPath, depth); // a partition table whose partitions cannot be read
    if (IsDiskImageName(LastComponent(shownPath)))
        archive.root.errors.clear();
    return archive;
}

} // namespace

ArchiveListing ReadArchiveOrImage(const std::string& path)
{
    if (ArchiveOnly(LastComponent(path)))
        return ReadArchive(path);
    DiskImage image(path);
    return Choose(image, path, 1, [&] { return ReadArchive(path); });
}

ArchiveListing ReadArchiveOrImageBytes(const std::string& shownPath, std::span<const std::uint8_t> bytes, int depth)
{
    if (ArchiveOnly(LastComponent(shownPath)))
        return ReadArchiveBytes(shownPath, bytes, depth);
    DiskImage image(bytes);
    return Choose(image, shownPath, depth, [&] { return ReadArchiveBytes(shownPath, bytes, depth); });
}
