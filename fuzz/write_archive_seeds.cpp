// Writes the archive fuzzer's seed corpus: each archive format holding .KRZ
// files of both layouts, a damaged one and a file of another kind in nested
// directories, a zip inside a disc image, and a tar under two and three
// compression layers (the most an archive has, and one more).
#include "archive/archive_writer.h"
#include "krz_fixture.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: write_archive_seeds DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    using namespace archive_fixture;
    using fixture::Layout;
    const auto objects = fixture::ThreeObjects();
    const std::vector<Entry> tree = {
        {"A.KRZ", fixture::KrzBytes(Layout::single_block, objects, 64)},
        {"bank/b.krz", fixture::KrzBytes(Layout::block_per_object, objects, 16)},
        {"bank/deep/BAD.KRZ", fixture::DamagedBytes(fixture::Damage::size_past_end)},
        {"bank/NOTES.TXT", {'n', 'o'}},
    };
    const struct {
        const char* name;
        Format format;
    } formats[] = {
        {"tree.iso", Format::iso9660},     {"tree_stored.zip", Format::zip_stored},
        {"tree_deflated.zip", Format::zip_deflated}, {"tree_locked.zip", Format::zip_encrypted},
        {"tree.7z", Format::sevenzip},     {"tree.tar", Format::tar},
        {"tree.tar.gz", Format::tar_gz},
    };
    for (const auto& [name, format] : formats)
        fixture::WriteFile((dir / name).string(), WriteArchive(format, tree));
    const auto inner = WriteArchive(Format::zip_deflated, tree);
    fixture::WriteFile((dir / "nested.iso").string(),
                       WriteArchive(Format::iso9660, {{"TOP.KRZ", tree[0].bytes}, {"extra/inner.zip", inner}}));
    const auto layered = WriteArchive(Format::tar, tree, {Layer::gzip, Layer::xz});
    fixture::WriteFile((dir / "tree.tar.gz.xz").string(), layered);
    fixture::WriteFile((dir / "tree.tar.gz.xz.gz").string(), Compress(Layer::gzip, layered));
    return 0;
}
