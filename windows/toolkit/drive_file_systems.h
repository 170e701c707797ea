#pragma once

#include <string_view>

class QString;

// Which mounted file systems are drives: every volume that holds files,
// tmpfs, squashfs, overlay and FUSE mounts among them (a RAM disk, a
// mounted image, an sshfs share), but not the kernel's and the system's
// own: the pseudo file systems (proc, sysfs, cgroup, ...), the desktop's
// FUSE helpers, and memory or image mounts in the system's places (/dev,
// /proc, /sys, /run but for /run/media, /snap, /var/lib, /var/snap) or
// under a hidden folder (an AppImage's /tmp/.mount_*).
bool IsDriveFileSystem(std::string_view type, std::string_view mountPoint);

// Whether `path` lies in a pseudo file system, where reading a file can
// wait for ever (/proc/kmsg) and nothing is kept: no place for a dialog
// to start in.
bool InPseudoFileSystem(const QString& path);
