// Reading .KRZ files inside archives. Three trees: the 20,000-file tree of
// the sweep benchmarks (2 KiB samples, 2,000 directories), the same layout
// with 1 MiB of samples in each file, and 2,000 files with 64 KiB; each as
// an ISO 9660 image, a stored zip, a deflated zip and a tar.gz (but the
// 20 GiB of samples of the second, which would take a minute to pack).
// - In the process: each archive read whole (ReadArchive, one pass on one
//   thread) and with its members loaded on 2, 4, 8 and 16 threads
//   (ReadArchiveOnThreads, as a sweep reads it), turned into listing lines;
//   their anchor, the same tree on disk walked and loaded file by file on
//   one thread.
// - As processes: `krz sweep --archives` of a directory holding the archive
//   against `krz sweep` of the same tree on disk (their anchor), and each
//   tar.gz against `igzip -dc` of it (ISA-L's own program, which only
//   inflates: the floor of any reading of it).
// The samples are zeros: holes in the files on disk and in the images, and
// the most a deflated member can be inflated to. KRZ_OLD=path adds that krz
// binary's `sweep --archives` of each archive, for a before-and-after
// figure. `./dev bench` runs it with interleaved repetitions; compare the
// medians.
#include "archive/archive_loads.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "bench_trees.h"
#include "platform/directory_entries.h"
#include "platform/path_rules.h"
#include "process_benchmark.h"
#include "text/listing.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using archive_fixture::Format;

namespace {

struct Tree {
    const char* name;
    int directories;
    std::size_t samples; // 0: FileTree's files, with 2 KiB of samples
};
constexpr Tree kTrees[] = {{"2KiB", 2000, 0}, {"1MiB", 2000, std::size_t{1} << 20}, {"64KiB", 200, 64 << 10}};

struct Kind {
    const char* name;
    Format format;
};
constexpr Kind kKinds[] = {{"iso", Format::iso9660},
                           {"zip", Format::zip_stored},
                           {"deflated.zip", Format::zip_deflated},
                           {"tar.gz", Format::tar_gz}};

fs::path DiskTree(const Tree& tree)
{
    return tree.samples == 0 ? bench_trees::FileTree() : bench_trees::SampleTree(tree.directories, tree.samples);
}

// The members of the tree, as it lies on disk.
std::vector<archive_fixture::Entry> TreeEntries(const Tree& tree)
{
    std::vector<archive_fixture::Entry> entries;
    for (const std::string& path : bench_trees::TreeFiles(tree.directories)) {
        if (tree.samples == 0)
            entries.push_back({path, bench_trees::FileBytes()});
        else
            entries.push_back({path, bench_trees::HeadBytes(), false, tree.samples});
    }
    return entries;
}

// The archive of the tree, made once in the trees' home, in a directory
// holding nothing else (for `krz sweep --archives`).
std::string ArchiveFile(const Tree& tree, Format format, const std::string& ending)
{
    const fs::path dir = bench_trees::Home() / (std::string("archive_") + tree.name + "_" + ending);
    const fs::path path = dir / ("tree." + ending);
    if (!fs::exists(path)) {
        fs::create_directories(dir);
        const fs::path partial = dir / "partial";
        archive_fixture::WriteArchiveFile(partial.string(), format, TreeEntries(tree));
        fs::rename(partial, path);
    }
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

void DiskTreeBenchmark(benchmark::State& state, const Tree& tree)
{
    const std::string root = DiskTree(tree).string();
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = SweepDisk(root);
    state.counters["listing_bytes"] = static_cast<double>(bytes);
}

// `threads` 0: one pass (ReadArchive); else ReadArchiveOnThreads on a budget of that many.
void ArchiveBenchmark(benchmark::State& state, const Tree& tree, Format format, const std::string& ending)
{
    const std::string path = ArchiveFile(tree, format, ending);
    const auto threads = static_cast<unsigned>(state.range(0));
    std::size_t bytes = 0;
    std::size_t errors = 0;
    for (auto _ : state) {
        ThreadBudget budget(threads);
        const auto listing = threads == 0 ? ReadArchive(Source::Path(path)) : ReadArchiveOnThreads(Source::Path(path), budget);
        bytes = SweepArchive(listing.root);
        errors = listing.root.errors.size();
    }
    if (errors != 0)
        state.SkipWithError("the archive gave errors");
    state.counters["listing_bytes"] = static_cast<double>(bytes);
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}

void Register()
{
    for (const Tree& tree : kTrees) {
        const std::string suffix = std::string("/") + tree.name;
        benchmark::RegisterBenchmark(("BM_DiskTree" + suffix).c_str(), DiskTreeBenchmark, tree)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1);
        RegisterProcessBenchmark("BM_KrzSweepCommand" + suffix, [tree] {
            return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", DiskTree(tree).string()};
        });
        for (const Kind& kind : kKinds) {
            const bool packed = kind.format == Format::tar_gz;
            if (packed && tree.samples > (std::size_t{64} << 10))
                continue;
            if (packed)
                RegisterProcessBenchmark("BM_IgzipDc" + suffix, [tree, kind] {
                    return std::vector<std::string>{"igzip", "-dc", ArchiveFile(tree, kind.format, kind.name)};
                });
            benchmark::RegisterBenchmark(("BM_Archive" + suffix + "/" + kind.name).c_str(), ArchiveBenchmark, tree,
                                         kind.format, std::string(kind.name))
                ->ArgName("threads")
                ->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1);
            const auto sweep = [tree, kind](const std::string& krz) {
                return [krz, tree, kind] {
                    return std::vector<std::string>{
                        krz, "sweep", "--archives", "--no-progress",
                        fs::path(ArchiveFile(tree, kind.format, kind.name)).parent_path().string()};
                };
            };
            RegisterProcessBenchmark("BM_KrzSweepArchives" + suffix + "/" + kind.name, sweep(KRZ_BINARY));
            if (const char* old = std::getenv("KRZ_OLD"))
                RegisterProcessBenchmark("BM_OldKrzSweepArchives" + suffix + "/" + kind.name, sweep(old));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The process setting krz makes for reading archives (cli/main.cpp).
    ::mallopt(M_TOP_PAD, 64 << 20);
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
