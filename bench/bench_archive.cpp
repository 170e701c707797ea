// Reading .KRZ files inside archives: the 20,000-file tree of the sweep
// benchmarks (2,000 directories) as an ISO 9660 image, a stored zip, a
// deflated zip and a tar.gz, each read through the archive reader and turned
// into listing lines, against the same tree on disk walked and loaded file
// by file on one thread (the anchor); and, as processes, `krz sweep
// --archives` of a directory holding the ISO image or the stored zip against
// `krz sweep` of the tree on disk (their anchor).
// `./dev bench` runs it with interleaved repetitions; compare the medians.
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "bench_dir.h"
#include "bench_trees.h"
#include "krz_fixture.h"
#include "platform/directory_entries.h"
#include "platform/path_rules.h"
#include "process_benchmark.h"
#include "sweeper/listing.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using archive_fixture::Format;

namespace {

const fs::path& Scratch()
{
    static const BenchDir dir("krz_archive_bench");
    return dir.path();
}

// The members of the tree, as it lies on disk.
std::vector<archive_fixture::Entry> TreeEntries()
{
    std::vector<archive_fixture::Entry> entries;
    for (const std::string& path : bench_trees::TreeFiles(2000))
        entries.push_back({path, bench_trees::FileBytes()});
    return entries;
}

fs::path DiskTree() { return bench_trees::FileTree(); }

std::string ArchiveFile(Format format, const std::string& name)
{
    const fs::path path = Scratch() / name;
    if (!fs::exists(path))
        archive_fixture::WriteArchiveFile(path.string(), format, TreeEntries());
    return path.string();
}

// The listing lines of one loaded file, as a sweep with both boxes checked.
std::size_t FileLines(const std::string& name, const KRZFile& krz)
{
    std::size_t bytes = listing::FileLine(name).size();
    for (const auto& line : listing::DetailLines(krz, true, true))
        bytes += line.size();
    return bytes;
}

std::size_t SweepDisk(const std::string& dir)
{
    const auto entries = ReadDirectoryEntries(dir, listing::kFilePattern);
    std::size_t bytes = entries.files.empty() ? 0 : listing::DirectoryLine(dir).size();
    for (const auto& name : entries.files) {
        KRZFile krz;
        krz.Load(JoinPath(dir, name));
        bytes += FileLines(name, krz);
    }
    for (const auto& sub : entries.subdirectories)
        bytes += SweepDisk(JoinPath(dir, sub.name));
    return bytes;
}

std::size_t SweepArchive(const ArchiveDirectory& dir)
{
    std::size_t bytes = dir.files.empty() ? 0 : listing::DirectoryLine(dir.path).size();
    for (const auto& member : dir.files)
        bytes += FileLines(member.name, member.file);
    for (const auto& sub : dir.subdirectories)
        bytes += SweepArchive(sub);
    return bytes;
}

void BM_DiskTree(benchmark::State& state)
{
    const std::string root = DiskTree().string();
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = SweepDisk(root);
    state.counters["listing_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DiskTree)->Unit(benchmark::kMillisecond)->MinTime(2);

void ReadThrough(benchmark::State& state, Format format, const std::string& name)
{
    const std::string path = ArchiveFile(format, name);
    std::size_t bytes = 0;
    std::size_t errors = 0;
    for (auto _ : state) {
        const auto listing = ReadArchive(path);
        bytes = SweepArchive(listing.root);
        errors = listing.root.errors.size();
    }
    if (errors != 0)
        state.SkipWithError("the archive gave errors");
    state.counters["listing_bytes"] = static_cast<double>(bytes);
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}

void BM_IsoImage(benchmark::State& state) { ReadThrough(state, Format::iso9660, "tree.iso"); }
BENCHMARK(BM_IsoImage)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StoredZip(benchmark::State& state) { ReadThrough(state, Format::zip_stored, "tree_stored.zip"); }
BENCHMARK(BM_StoredZip)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DeflatedZip(benchmark::State& state) { ReadThrough(state, Format::zip_deflated, "tree_deflated.zip"); }
BENCHMARK(BM_DeflatedZip)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_TarGz(benchmark::State& state) { ReadThrough(state, Format::tar_gz, "tree.tar.gz"); }
BENCHMARK(BM_TarGz)->Unit(benchmark::kMillisecond)->MinTime(2);

// A directory holding nothing but the archive, for `krz sweep --archives`.
std::string HoldingDirectory(Format format, const std::string& name)
{
    const fs::path dir = Scratch() / ("holding_" + name);
    if (!fs::exists(dir / name)) {
        fs::create_directories(dir);
        fs::create_hard_link(ArchiveFile(format, name), dir / name);
    }
    return dir.string();
}

// The anchor of the two below: the same tree on disk.
[[maybe_unused]] const auto* const krzSweep = RegisterProcessBenchmark("BM_KrzSweepCommand", [] {
    return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", DiskTree().string()};
});

[[maybe_unused]] const auto* const krzSweepIso = RegisterProcessBenchmark("BM_KrzSweepArchivesIso", [] {
    return std::vector<std::string>{KRZ_BINARY, "sweep", "--archives", "--no-progress",
                                    HoldingDirectory(Format::iso9660, "tree.iso")};
});

[[maybe_unused]] const auto* const krzSweepZip = RegisterProcessBenchmark("BM_KrzSweepArchivesStoredZip", [] {
    return std::vector<std::string>{KRZ_BINARY, "sweep", "--archives", "--no-progress",
                                    HoldingDirectory(Format::zip_stored, "tree_stored.zip")};
});

} // namespace

BENCHMARK_MAIN();
