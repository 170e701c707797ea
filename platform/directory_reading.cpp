/*
 * Reads a directory's entries in kernel batches and sorts them into files and subdirectories,
 * archives among the latter. ReadDirectoryAt walks the records of each batch and passes them to
 * Classify, which appends to the caller's DirectoryRead or drops the entry. Classify makes further
 * system calls only where the entry's type does not settle the matter or `examine` asks for more.
 * The lists are ordered only at the end, after the last batch.
 */
#include "platform/directory_reading.h"

#include "platform/path_rules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files and subdirectories of one entry: its type decides when it can, a
// look through links otherwise.
void Classify(int fd, unsigned char type, const char* rawName, std::string_view filePattern,
              ArchiveNamePredicate archiveName, bool examine, DirectoryRead& read)
{
    const std::string_view name = rawName;
    if (name == "." || name == "..")
        return;
    // The pattern comes first: a name that both it and `archiveName` accept is listed once, as a
    // file.
    const bool file = type != DT_DIR && !filePattern.empty() && MatchesPattern(name, filePattern);
    const bool archive = type != DT_DIR && !file && archiveName && archiveName(name);
    if (type == DT_REG) {
        if (file)
            read.files.emplace_back(name);
        else if (archive)
            read.subdirectories.push_back({std::string(name), false, true});
        return;
    }
    if (type == DT_DIR && !examine) {
        read.subdirectories.push_back({std::string(name)});
        return;
    }
    // Without `examine` a link does not count as a possible directory, but one whose name matched
    // goes on, since its target may be a regular file.
    const bool maybeDirectory = type == DT_DIR || type == DT_UNKNOWN || (examine && type == DT_LNK);
    if (!maybeDirectory && !file && !archive)
        return;
    struct stat link {};
    bool isLink = type == DT_LNK;
    // Some file systems report no type. The entry itself is looked at first, because the stat
    // through links below could not tell a link from its target.
    if (type == DT_UNKNOWN) {
        if (::fstatat(fd, rawName, &link, AT_SYMLINK_NOFOLLOW) != 0)
            return; // vanished meanwhile
        isLink = S_ISLNK(link.st_mode);
        if (!isLink && S_ISDIR(link.st_mode) && !examine) {
            read.subdirectories.push_back({std::string(name)});
            return;
        }
        if (isLink && !examine && !file && !archive)
            return;
    }
    struct stat info {};
    if (::fstatat(fd, rawName, &info, 0) != 0)
        return; // a dangling link, or an entry that vanished meanwhile
    // A link whose name matched can get here without `examine`; when it leads to a directory, the
    // last test keeps it out.
    if (S_ISDIR(info.st_mode) && (type == DT_DIR || type == DT_UNKNOWN || type == DT_LNK) && (examine || !isLink)) {
        DirectoryRead::Entry sub{std::string(name), isLink, false, 0, static_cast<std::uint64_t>(info.st_dev),
                                 static_cast<std::uint64_t>(info.st_ino)};
        // Listing needs read permission and reaching the entries needs search permission. A
        // refused directory stays in the list with its reason, for the caller to drop or report.
        if (examine && ::faccessat(fd, rawName, R_OK | X_OK, 0) != 0)
            sub.refused = errno != 0 ? errno : EACCES;
        read.subdirectories.push_back(std::move(sub));
    } else if (S_ISREG(info.st_mode) && file) {
        read.files.emplace_back(name); // only regular files: a FIFO named *.KRZ could block
    } else if (S_ISREG(info.st_mode) && archive) {
        read.subdirectories.push_back({std::string(name), isLink, true});
    }
}

} // namespace

int ReadDirectoryAt(int fd, std::string_view filePattern, ArchiveNamePredicate archiveName, bool examine,
                    DirectoryRead& read)
{
    // Earlier results are discarded. When a later read fails, the lists hold what was found so
    // far, unsorted.
    read.files.clear();
    read.subdirectories.clear();
    // The entries come straight from the kernel in large batches, so that
    // the descriptor stays the caller's (no directory stream takes it over).
    alignas(dirent64) std::array<std::byte, 32768> buffer;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        if (read.files.empty() && read.subdirectories.empty()) {
            // Room for as many names as the first batch holds, at once.
            std::size_t entries = 0;
            // Records vary in length, so counting them means stepping through: lengths of 24, 32
            // and 24 bytes give `got` 80 and `entries` 3.
            for (ssize_t at = 0; at < got; ++entries)
                at += reinterpret_cast<const dirent64*>(buffer.data() + at)->d_reclen;
            read.files.reserve(entries);
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            Classify(fd, entry->d_type, entry->d_name, filePattern, archiveName, examine, read);
            at += entry->d_reclen;
        }
    }
    std::sort(read.subdirectories.begin(), read.subdirectories.end(),
              [](const DirectoryRead::Entry& a, const DirectoryRead::Entry& b) { return NameLess(a.name, b.name); });
    std::sort(read.files.begin(), read.files.end(), [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    return 0;
}
