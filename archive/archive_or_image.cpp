#include "archive/archive_or_image.h"

#include "archive/archive_names.h"
#include "archive/archive_parts.h"
#include "archive/disk_image_tree.h"
#include "platform/path_rules.h"

namespace {

bool ArchiveOnly(const std::string& name) { return IsArchiveName(name) && !IsDiskImageName(name); }

template <typename ReadAsArchive>
ArchiveListing Choose(DiskImage& image, const std::string& shownPath, int depth, const DiskImageOpener& reopen,
                      unsigned threads, ReadAsArchive readAsArchive)
{
    if (image.Readable())
        return DiskImageTree(image, shownPath, depth, reopen, threads);
    ArchiveListing archive = readAsArchive();
    if (archive.opened)
        return archive;
    if (image.Recognised())
        return DiskImageTree(image, shownPath, depth); // a partition table whose partitions cannot be read
    if (IsDiskImageName(LastComponent(shownPath))) {
        archive.root.errors.clear();
        archive.failure.kind = FailureKind::notArchive; // a file like any other
    }
    return archive;
}

} // namespace

ArchiveListing ReadArchiveOrImage(const std::string& path, unsigned threads, unsigned parts)
{
    if (ArchiveOnly(LastComponent(path)))
        return parts > 1 ? ReadArchiveInParts(path, parts) : ReadArchive(path);
    DiskImage image(path);
    return Choose(
        image, path, 1, [&] { return std::make_unique<DiskImage>(path); }, threads, [&] { return ReadArchive(path); });
}

ArchiveListing ReadArchiveOrImageAt(int dirFd, const std::string& name, const std::string& shownPath,
                                    unsigned threads, unsigned parts)
{
    if (ArchiveOnly(name))
        return parts > 1 ? ReadArchiveInPartsAt(dirFd, name, shownPath, parts) : ReadArchiveAt(dirFd, name, shownPath);
    DiskImage image(dirFd, name, shownPath);
    return Choose(
        image, shownPath, 1, [&] { return std::make_unique<DiskImage>(dirFd, name, shownPath); }, threads,
        [&] { return ReadArchiveAt(dirFd, name, shownPath); });
}

ArchiveListing ReadArchiveOrImageBytes(const std::string& shownPath, std::span<const std::uint8_t> bytes, int depth,
                                       unsigned threads)
{
    if (ArchiveOnly(LastComponent(shownPath)))
        return ReadArchiveBytes(shownPath, bytes, depth);
    DiskImage image(bytes);
    return Choose(
        image, shownPath, depth, [&] { return std::make_unique<DiskImage>(bytes); }, threads,
        [&] { return ReadArchiveBytes(shownPath, bytes, depth); });
}
