#pragma once

#include <span>
#include <string>
#include <string_view>

// Which names inside and outside archives the archive reader cares about.

// Whether a file name ends in an archive's or disc image's extension (.iso,
// .zip, .7z, .tar, .tar.gz, .tgz, .tar.bz2, .tbz2, .tar.xz, .txz, .rar, .lzh,
// .lha) or a disk image's (IsDiskImageName), in any letter case. A sweep
// enters such files as directories.
bool IsArchiveName(std::string_view name);

// Whether a file name ends in ".img", ".ima" or ".dsk", in any letter case:
// the names raw images of floppies, Zip disks and drives are kept under.
bool IsDiskImageName(std::string_view name);

// The endings those two know, lower case, for a file dialog's filters: the
// disc image's and archives', and the disk images'.
std::span<const std::string_view> ArchiveEndings();
std::span<const std::string_view> DiskImageEndings();

// Whether a member's name ends in ".KRZ", in any letter case.
bool IsKrzName(std::string_view name);

// A member's path as it is shown: the stored path without a leading "./" or
// "/", and with no empty, "." or ".." component, so that no shown path can
// point outside the archive ("./a//../b/C.KRZ" -> "a/b/C.KRZ").
std::string MemberPath(std::string_view stored);
