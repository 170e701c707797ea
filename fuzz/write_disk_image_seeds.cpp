// Writes the disk image fuzzer's seed corpus with mkfs.fat, sfdisk and
// mcopy: FAT12, FAT16 and FAT32 file systems holding .KRZ files of both
// layouts, a damaged one, a long name and a zip in nested directories, bare
// and behind MBR (with a logical partition) and GPT tables. Each image is
// cut after its last byte that is not zero, so that the seeds stay small;
// the reader takes a cut image as it comes.
#include "archive/archive_writer.h"
#include "disk_image_fixture.h"
#include "krz_fixture.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

void Trim(const fs::path& image)
{
    fixture::Bytes bytes = fixture::ReadFile(image.string());
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0)
        --end;
    bytes.resize((end + 511) / 512 * 512);
    fixture::WriteFile(image.string(), bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: write_disk_image_seeds DIRECTORY\n";
        return 2;
    }
    const fs::path dir = argv[1];
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "bank" / "deep");
    using fixture::Layout;
    const auto objects = fixture::ThreeObjects();
    fixture::WriteFile((tree / "A.KRZ").string(), fixture::KrzBytes(Layout::single_block, objects, 1500));
    fixture::WriteFile((tree / "bank" / "Long Name.krz").string(), fixture::KrzBytes(Layout::block_per_object, objects, 16));
    fixture::WriteFile((tree / "bank" / "deep" / "BAD.KRZ").string(), fixture::DamagedBytes(fixture::Damage::size_past_end));
    fixture::WriteFile((tree / "bank" / "NOTES.TXT").string(), {'n', 'o'});
    fixture::WriteFile((tree / "bank" / "inner.zip").string(),
                       archive_fixture::WriteArchive(archive_fixture::Format::zip_stored,
                                                     {{"IN.KRZ", fixture::KrzBytes(Layout::single_block, objects, 8)}}));
    using disk_image_fixture::FileSystem;
    using disk_image_fixture::Table;
    const std::string t = tree.string();
    const auto image = [&](const char* name) { return (dir / name).string(); };
    disk_image_fixture::WriteFileSystemImage(image("fat12.img"), {12, 160, t, 0});
    disk_image_fixture::WriteFileSystemImage(image("fat16.img"), {16, 2100, t, 1});
    disk_image_fixture::WriteFileSystemImage(image("fat32.img"), {32, 34000, t, 1});
    constexpr std::uint64_t kStep = 32 * 1024; // partitions close together, for small seeds
    disk_image_fixture::WritePartitionedImage(image("mbr.img"), Table::mbr, {{12, 160, t, 0}, {12, 160, t, 0}}, true, kStep);
    disk_image_fixture::WritePartitionedImage(image("gpt.img"), Table::gpt, {{12, 160, t, 0}}, false, kStep);
    fs::remove_all(tree);
    for (const auto& entry : fs::directory_iterator(dir))
        Trim(entry.path());
    return 0;
}
