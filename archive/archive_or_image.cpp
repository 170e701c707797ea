/*
 * Picks the reader by name where the ending settles it, and otherwise tries the disk image reader,
 * then the archive reader, keeping the first listing that works.
 */
#include "archive/archive_or_image.h"

#include "archive/archive_names.h"
#include "archive/archive_loads.h"
#include "archive/disk_image_tree.h"
#include "platform/path_rules.h"

ArchiveListing ReadArchiveOrImage(const Source& source, ThreadBudget& budget)
{
    const std::string name = LastComponent(source.shownPath);
    if (IsArchiveName(name) && !IsDiskImageName(name))
        return ReadArchiveOnThreads(source, budget);
    DiskImage image(source);
    if (image.Readable())
        return DiskImageTree(image, source, budget);
    ArchiveListing archive = ReadArchive(source);
    if (archive.opened)
        return archive;
    if (image.Recognised())
        return DiskImageTree(image, source, budget); // a partition table whose partitions cannot be read
    // Other names, such as "x.bin", keep the errors and failure the archive reader gave.
    if (IsDiskImageName(name)) {
        archive.root.errors.clear();
        archive.failure.kind = FailureKind::notArchive; // a file like any other
    }
    return archive;
}
