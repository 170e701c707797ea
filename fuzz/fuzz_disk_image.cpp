// Feeds arbitrary bytes to the disk image reader as an image held in
// memory, the whole of it as a sweep reads it (and a zip or image inside
// it, by name), then builds every listing line of every member found. The
// shown paths must all lie inside the image.
#include "archive/disk_image_tree.h"
#include "archive_tree_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

constexpr std::string_view kName = "fuzz.img";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Source source = Source::Bytes({data, size}, std::string(kName));
    DiskImage image(source);
    ThreadBudget budget(2); // a helper too, as a sweep lends
    const auto listing = DiskImageTree(image, source, budget);
    if (fuzz::CheckTree(kName, listing.root) == static_cast<std::size_t>(-1))
        __builtin_trap();
    return 0;
}
