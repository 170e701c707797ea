/*
 * Decides from a file system's type and mount point whether it counts as a drive. Types in kPseudo
 * never do, memory, image and FUSE types do unless they are mounted in a system place, and other
 * types do wherever they are. InPseudoFileSystem tests the type alone, for a path that need not
 * exist.
 */
#include "windows/toolkit/drive_file_systems.h"

#include "platform/path_rules.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <array>
#include <string>

namespace {

constexpr std::array<std::string_view, 24> kPseudo = {
    "proc",    "sysfs",     "devpts",     "devtmpfs",         "cgroup",      "cgroup2",
    "securityfs", "pstore", "bpf",        "tracefs",          "debugfs",     "mqueue",
    "hugetlbfs", "fusectl", "configfs",   "binfmt_misc",      "autofs",      "efivarfs",
    "rpc_pipefs", "nsfs",   "selinuxfs",  "fuse.gvfsd-fuse",  "fuse.portal", "fuse.xdg-document-portal",
};

// File systems that are drives when a user mounts them, and the system's
// own when the system does.
bool MemoryOrImage(std::string_view type)
{
    return type == "tmpfs" || type == "ramfs" || type == "squashfs" || type == "overlay" || type == "fuse" ||
           type == "fuseblk" || type.substr(0, 5) == "fuse.";
}

bool InSystemPlace(std::string_view mountPoint)
{
    // Comes before the loop, whose /run would match as well: a squashfs under /run/media is a
    // drive, one elsewhere under /run is not.
    if (PathContains("/run/media", mountPoint))
        return false; // where removable drives are mounted on some systems
    for (const std::string_view place : {"/dev", "/proc", "/sys", "/run", "/snap", "/var/lib", "/var/snap"})
        if (PathContains(place, mountPoint))
            return true;
    // One hidden folder on the way is enough, as .cache in /home/u/.cache/m.
    for (const std::string& folder : Ancestors(mountPoint))
        if (LastComponent(folder).front() == '.')
            return true;
    return false;
}

bool IsPseudo(std::string_view type)
{
    for (const std::string_view pseudo : kPseudo)
        if (type == pseudo)
            return true;
    return false;
}

} // namespace

bool IsDriveFileSystem(std::string_view type, std::string_view mountPoint)
{
    // Tested first, so that fuse.portal, which also has the fuse. prefix, is refused at every
    // mount point.
    if (IsPseudo(type))
        return false;
    return !MemoryOrImage(type) || !InSystemPlace(mountPoint);
}

bool InPseudoFileSystem(const QString& path)
{
    QFileInfo existing(path); // the nearest folder that is there says where the path lies
    while (!existing.exists() && !existing.isRoot() && existing.absolutePath() != existing.absoluteFilePath())
        existing = QFileInfo(existing.absolutePath());
    const QStorageInfo storage(existing.absoluteFilePath());
    return storage.isValid() && IsPseudo(storage.fileSystemType().toStdString());
}
