// Feeds arbitrary bytes to the archive reader as an archive held in memory,
// then walks the tree as a sweep does and builds every listing line of every
// member found. The shown paths must all lie inside the archive. The same
// bytes as a file read in parts on three threads must give the same lines.
#include "archive/archive_parts.h"
#include "archive/archive_reader.h"
#include "sweeper/listing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kName = "fuzz.zip";

// No empty, "." or ".." component below the archive's own name.
bool Inside(std::string_view path)
{
    if (path.substr(0, kName.size()) != kName)
        return false;
    path.remove_prefix(kName.size());
    while (!path.empty()) {
        if (path.front() != '/')
            return false;
        path.remove_prefix(1);
        const auto component = path.substr(0, path.find('/'));
        if (component.empty() || component == "." || component == "..")
            return false;
        path.remove_prefix(component.size());
    }
    return true;
}

// Every line of the tree, as a sweep would list it, into `lines`.
void Walk(const ArchiveDirectory& directory, std::vector<std::string>& lines)
{
    if (!Inside(directory.path))
        __builtin_trap();
    lines.push_back(listing::DirectoryLine(directory.path));
    for (const auto& member : directory.files) {
        if (!Inside(member.path) || (member.error.empty() && member.file.FileName != member.path))
            __builtin_trap();
        lines.push_back(listing::FileLine(member.name));
        if (member.error.empty())
            for (const auto& line : listing::DetailLines(member.file, true, true))
                lines.push_back(line);
        else
            lines.push_back(member.error);
    }
    for (const auto& subdirectory : directory.subdirectories)
        Walk(subdirectory, lines);
    for (const auto& error : directory.errors)
        lines.push_back(error.Text());
}

std::vector<std::string> Lines(const ArchiveDirectory& root)
{
    std::vector<std::string> lines;
    Walk(root, lines);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto listing = ReadArchiveBytes(std::string(kName), std::span<const std::uint8_t>(data, size));
    const std::vector<std::string> lines = Lines(listing.root);

    // The bytes as a file of their own; the shown name stays kName.
    const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size))
        __builtin_trap();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ArchiveStart start = StartArchiveAt(AT_FDCWD, path, std::string(kName));
    if (start.parted) {
        std::vector<ArchivePart> parts;
        for (unsigned k = 0; k < 3; ++k)
            parts.push_back(ReadArchivePart(*start.parted, AT_FDCWD, path, k, 3));
        if (auto joined = JoinArchiveParts(*start.parted, std::move(parts)))
            start.whole = std::move(joined);
    }
    ::close(fd);
    if (start.whole && Lines(start.whole->root) != lines)
        __builtin_trap();
    return 0;
}
