// Raw disk images read by krz, each run as a process against the same files
// on disk (its anchor, in the same run): `krz list` of a full 1.44 MB floppy
// image (FAT12, 20 .KRZ files with 64 KiB of samples each in two
// directories) against `krz list` of those files and against `krz list` of
// one small file (the cost of a process that lists anything); and `krz
// sweep --archives` of a FAT16 drive image behind an MBR (5,000 such files,
// 100 in each of 50 directories) against `krz sweep` of the same tree on
// disk. The goals: the floppy under 10 ms, the drive image at most 1.5x its
// tree.
// Compare medians of one run with interleaved repetitions:
//   bench_disk_image --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                    --benchmark_report_aggregates_only=true
#include "process_benchmark.h"
#include "bench_trees.h"
#include "disk_image_fixture.h"
#include "krz_fixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
// One run of `words` as a process per iteration.
void Run(benchmark::State& state, const std::vector<std::string>& words)
{
    for (auto _ : state)
        if (!RunProcess(words))
            state.SkipWithError(("failed: " + words[0]).c_str());
}

namespace {

const fs::path& Scratch()
{
    static const fs::path dir = [] {
        const fs::path dir = bench_trees::Home() / "disk_images";
        fs::create_directories(dir);
        return dir;
    }();
    return dir;
}

const fixture::Bytes& SampleFile()
{
    static const auto bytes = fixture::KrzBytes(
        fixture::Layout::single_block, {{0x9001, 120, "Program"}, {0x9401, 200, "Keymap"}, {0x9801, 96, "Sample"}},
        64 * 1024);
    return bytes;
}

// `directories` directories of `files` files each, in banks of ten
// directories, an hour old.
fs::path Tree(const std::string& name, int directories, int files)
{
    const fs::path root = Scratch() / name;
    if (fs::exists(root))
        return root;
    for (int d = 0; d < directories; ++d) {
        const fs::path dir = directories == 1 ? root : root / ("BANK" + std::to_string(d / 10)) / ("DIR" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < files; ++f)
            fixture::WriteFile((dir / ("FILE" + std::to_string(f) + ".KRZ")).string(), SampleFile());
    }
    bench_trees::SetDirectoryTimes(root, bench_trees::kHourOld);
    return root;
}

// The floppy's tree: ten files in its root and ten in BANK1.
fs::path FloppyTree()
{
    const fs::path root = Scratch() / "floppy";
    if (!fs::exists(root)) {
        fs::create_directories(root / "BANK1");
        for (int f = 0; f < 10; ++f) {
            fixture::WriteFile((root / ("FILE" + std::to_string(f) + ".KRZ")).string(), SampleFile());
            fixture::WriteFile((root / "BANK1" / ("FILE" + std::to_string(f) + ".KRZ")).string(), SampleFile());
        }
    }
    return root;
}

std::string Floppy()
{
    const fs::path image = Scratch() / "FLOPPY.IMG";
    if (!fs::exists(image))
        disk_image_fixture::WriteFileSystemImage(image.string(), {12, 1440, FloppyTree().string(), 0});
    return image.string();
}

std::vector<std::string> FloppyFiles()
{
    std::vector<std::string> files;
    for (const char* dir : {"", "BANK1"})
        for (int f = 0; f < 10; ++f)
            files.push_back((FloppyTree() / dir / ("FILE" + std::to_string(f) + ".KRZ")).string());
    return files;
}

// A directory holding nothing but the drive image of Tree("drive", 50, 100).
std::string DriveHolder()
{
    const fs::path holder = Scratch() / "holder";
    if (!fs::exists(holder / "SCSI.IMG")) {
        fs::create_directories(holder);
        const fs::path tree = Tree("drive", 50, 100);
        disk_image_fixture::WritePartitionedImage((holder / "SCSI.IMG").string(), disk_image_fixture::Table::mbr,
                                                  {{16, 400 * 1024, tree.string(), 0}});
        bench_trees::SetDirectoryTimes(holder, bench_trees::kHourOld);
    }
    return holder.string();
}

void BM_KrzListFloppyImage(benchmark::State& state) { Run(state, {KRZ_BINARY, "list", Floppy()}); }
BENCHMARK(BM_KrzListFloppyImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KrzListFloppyFiles(benchmark::State& state)
{
    std::vector<std::string> words{KRZ_BINARY, "list"};
    for (const std::string& file : FloppyFiles())
        words.push_back(file);
    Run(state, words);
}
BENCHMARK(BM_KrzListFloppyFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KrzListOneFile(benchmark::State& state) { Run(state, {KRZ_BINARY, "list", FloppyFiles().front()}); }
BENCHMARK(BM_KrzListOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KrzSweepDriveImage(benchmark::State& state)
{
    Run(state, {KRZ_BINARY, "sweep", "--archives", "--no-progress", DriveHolder()});
}
BENCHMARK(BM_KrzSweepDriveImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KrzSweepDriveTree(benchmark::State& state)
{
    Run(state, {KRZ_BINARY, "sweep", "--no-progress", Tree("drive", 50, 100).string()});
}
BENCHMARK(BM_KrzSweepDriveTree)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
