/*
 * Ties a directory to the file system it lies on and finds that place again after a remount.
 * IdentifyVolume picks the mount holding the directory, turns its path into one inside the file
 * system, and looks for a UUID and label among udev's links, then on the device. LocateVolume goes
 * the other way, from UUID and inner path to a current mount point. Both read the mount table
 * afresh on each call, and failures leave fields empty or give no result instead of throwing an
 * error of their own.
 */
#include "catalogue/volume_identity.h"

#include "catalogue/disc_label.h"
#include "platform/path_rules.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One line of the mount table. For a bind mount of /data at /mnt, root is "/data" and mountPoint
// "/mnt"; an ordinary mount of a whole file system has root "/".
struct Mount {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;       // of the mount inside its file system
    std::string mountPoint;
    std::string source;     // the device, for block devices
};

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three octal digits must follow, so "\040" becomes a space (octal 40 is 32), while a
        // backslash without them is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// udev writes unsafe bytes of a label as \xNN.
std::string UnescapeLabel(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must be there: "My\x20Disc" becomes "My Disc", and an incomplete escape
        // stays as written.
        if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

std::vector<Mount> ReadMounts(const std::string& file)
{
    std::vector<Mount> mounts;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Splitting at white space is sound only because the table escapes spaces inside paths;
        // unescaping therefore waits until the fields are apart.
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, word;
        fields >> id >> parent >> device >> root >> mountPoint;
        // A varying number of optional fields comes before the lone "-", so type and source can be
        // found only by reading up to it.
        while (fields >> word && word != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        Mount mount;
        if (std::sscanf(device.c_str(), "%u:%u", &mount.major, &mount.minor) != 2)
            continue;
        mount.root = Unescape(root);
        mount.mountPoint = Unescape(mountPoint);
        mount.source = Unescape(source);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// The device a link in /dev/disk/by-* stands for, as a path without links.
std::string Canonical(const fs::path& path)
{
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    // A path that cannot be resolved gives an empty string, which callers must not take for a
    // match.
    return error ? std::string() : canonical.string();
}

bool SameDevice(const Mount& mount, const fs::path& link)
{
    const std::string target = Canonical(link);
    if (target.empty())
        return false;
    // The source's path is compared first, as some file systems, such as btrfs, show a device
    // number in the table that is not their disk's. The number serves when the source is no usable
    // path, such as "/dev/root".
    if (!mount.source.empty() && mount.source[0] == '/' && Canonical(mount.source) == target)
        return true;
    struct stat info {};
    return ::stat(target.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
           info.st_rdev == makedev(mount.major, mount.minor);
}

// The name of the link in `folder` that leads to the mount's device.
std::string LinkName(const Mount& mount, const fs::path& folder)
{
    std::error_code error;
    // A missing folder sets the error and ends the loop, so a system without these links gives an
    // empty name.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (SameDevice(mount, it->path()))
            return it->path().filename().string();
    return {};
}

// The mount that holds `path`: the last one mounted at the deepest mount
// point above it, preferring one of the file's own device.
const Mount* MountOf(const std::vector<Mount>& mounts, const std::string& path, dev_t device)
{
    const Mount* best = nullptr;
    bool bestOnDevice = false;
    for (const Mount& mount : mounts) {
        if (!PathContains(mount.mountPoint, path))
            continue;
        const bool onDevice = makedev(mount.major, mount.minor) == device;
        // A mount on the file's own device beats any that is not, however deep. Between equals the
        // longer mount point wins, "/mnt/cd" over "/", and >= lets a later line win a tie, since
        // it was mounted over the earlier one. The result points into `mounts`.
        if (!best || (onDevice && !bestOnDevice) ||
            (onDevice == bestOnDevice && mount.mountPoint.size() >= best->mountPoint.size())) {
            best = &mount;
            bestOnDevice = onDevice;
        }
    }
    return best;
}

bool IsBlockDevice(const std::string& path)
{
    struct stat info {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// `path` below `from`, moved below `to`: "/m/a/b" from "/m" to "/x" is "/x/a/b".
std::string Rebase(const std::string& path, const std::string& from, const std::string& to)
{
    // "/" already ends in the separator, so one character is dropped there; otherwise the slash
    // after `from` goes too. `path` must be `from` or lie below it, and equal paths give `to`
    // itself.
    const std::string rest = path.size() > from.size() ? path.substr(from == "/" ? 1 : from.size() + 1) : "";
    return rest.empty() ? to : JoinPath(to, rest);
}

} // namespace

VolumeIdentity IdentifyVolume(const std::string& root, const SystemTables& tables)
{
    VolumeIdentity identity;
    // Until a UUID is found the absolute path is the key, so each early return leaves a usable
    // fsPath.
    identity.fsPath = root;
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0)
        return identity;
    struct statvfs space {};
    // f_blocks counts units of f_frsize bytes, not of f_bsize. If the call fails, the size stays
    // 0.
    if (::statvfs(root.c_str(), &space) == 0)
        identity.size = static_cast<std::int64_t>(space.f_blocks) * static_cast<std::int64_t>(space.f_frsize);
    const std::vector<Mount> mounts = ReadMounts(tables.mountInfo);
    const Mount* mount = MountOf(mounts, root, info.st_dev);
    if (!mount)
        return identity;
    // For root "/media/cd/a" on a mount of "/" at "/media/cd" this gives "/a", so wholeFileSystem
    // is false.
    const std::string inFileSystem = Rebase(root, mount->mountPoint, mount->root);
    identity.wholeFileSystem = inFileSystem == "/";
    identity.uuid = LinkName(*mount, fs::path(tables.diskLinks) / "by-uuid");
    identity.label = UnescapeLabel(LinkName(*mount, fs::path(tables.diskLinks) / "by-label"));
    if (identity.uuid.empty() && IsBlockDevice(mount->source)) {
        // No udev links (a container, a system without udev): the device itself, where it may be read.
        const DiscLabel disc = ReadDiscLabel(mount->source);
        identity.uuid = disc.uuid;
        // A label from udev's links is kept; the device only fills a gap.
        if (identity.label.empty())
            identity.label = disc.label;
    }
    // A path inside a file system means something only together with the UUID that names the file
    // system.
    if (!identity.uuid.empty())
        identity.fsPath = inFileSystem;
    return identity;
}

std::optional<std::string> LocateVolume(const std::string& uuid, const std::string& fsPath, const SystemTables& tables)
{
    // Without a UUID fsPath is an absolute path, so it only has to exist.
    if (uuid.empty()) {
        struct stat info {};
        if (::stat(fsPath.c_str(), &info) == 0)
            return fsPath;
        return std::nullopt;
    }
    const fs::path link = fs::path(tables.diskLinks) / "by-uuid" / uuid;
    std::error_code error;
    // The link itself is tested, not its target. Where it exists it alone decides, and no device
    // has to be read; a link leading nowhere matches no mount.
    const bool linked = fs::exists(fs::symlink_status(link, error));
    for (const Mount& mount : ReadMounts(tables.mountInfo)) {
        // A bind mount may show only part of the file system; one that does not reach fsPath
        // cannot lead to it.
        if (!PathContains(mount.root, fsPath))
            continue;
        // The first match in the table's order is returned. With fsPath "/a", mount root "/" and
        // mount point "/media/cd" the answer is "/media/cd/a", undoing what IdentifyVolume did.
        if (linked ? SameDevice(mount, link) : IsBlockDevice(mount.source) && ReadDiscLabel(mount.source).uuid == uuid)
            return Rebase(fsPath, mount.root, mount.mountPoint);
    }
    return std::nullopt;
}
