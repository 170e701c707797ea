// Feeds arbitrary bytes to the archive reader as an archive held in memory,
// then walks the tree as a sweep does and builds every listing line of every
// member found. The shown paths must all lie inside the archive. The same
// bytes as a file, its members loaded on three threads, must give the same
// lines.
#include "archive/archive_loads.h"
#include "archive/archive_reader.h"
#include "archive_tree_check.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto listing = ReadArchive(Source::Bytes({data, size}, std::string(kName)));
    const std::vector<std::string> lines = fuzz::TreeLines(kName, listing.root);

    // The bytes as a file of their own; the shown name stays kName.
    const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size))
        __builtin_trap();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const Source file = Source::At(AT_FDCWD, path, std::string(kName));
    ThreadBudget budget(3);
    const ArchiveListing onThreads = ReadArchiveOnThreads(file, budget);
    ::close(fd);
    if (fuzz::TreeLines(kName, onThreads.root) != lines)
        __builtin_trap();
    return 0;
}
