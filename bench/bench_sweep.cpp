// Sweep speed inside one process: 20,000 .KRZ files in 2,000 directories
// through the sweep window (offscreen) and through `krz sweep`, with `find
// ... -exec head` on the same tree as the yardstick; chains of 250 and 2,000
// directories, whose times must grow in proportion to the depth; and one
// directory with 5,000 and with 10,000 subdirectories, which must cost about
// twice as much, not four times.
//
// Every sweep here after the first reuses one window, whose directory cache
// is then warm: a user's first sweep in a new process is measured by
// bench_first_sweep.
#include "bench_trees.h"
#include "offscreen_benchmarks.h"
#include "process_benchmark.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path FileTree() { return bench_trees::FileTree(); }

// "Crawl To Disk" into /dev/null: the whole listing, as `krz sweep` prints it.
void SweepInWindow(benchmark::State& state, const fs::path& root)
{
    TestDrives disk;
    disk.OfferDrive({}, root.string());
    disk.ReadDrives();
    FakeServices& services = disk.services_;
    Drives& drives = *disk.drives_;
    Sweeper sweeper(services, drives);
    sweeper.Load();
    sweeper.show();
    for (auto _ : state) {
        services.answers = {std::string("/dev/null")};
        sweeper.ToDiskClick();
    }
    if (!services.messages.isEmpty())
        state.SkipWithError(services.messages.front().toStdString().c_str());
    state.counters["lines"] = sweeper.Controls().KRZList->ListCount();
}

void BM_WindowSweep(benchmark::State& state) { SweepInWindow(state, FileTree()); }
BENCHMARK(BM_WindowSweep)->Unit(benchmark::kMillisecond)->MinTime(2);

[[maybe_unused]] const auto* const krzSweep = RegisterProcessBenchmark("BM_KrzSweepCommand", [] {
    return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", FileTree().string()};
});

[[maybe_unused]] const auto* const findHead = RegisterProcessBenchmark("BM_FindHeadCommand", [] {
    return std::vector<std::string>{
        "sh", "-c", "find '" + FileTree().string() + "' -iname '*.krz' -exec head -c 4096 {} + > /dev/null"};
});

// Chains of 250 and 2,000 directories, each sweep as long as the depth;
// the window's figures against krz's on the same chains.
void BM_WindowChain(benchmark::State& state)
{
    SweepInWindow(state, bench_trees::Chain(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_WindowChain)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same chains without files: the walk alone, without the directory
// lines, each of which holds its whole path.
void BM_WindowEmptyChain(benchmark::State& state)
{
    SweepInWindow(state, bench_trees::Chain(static_cast<int>(state.range(0)), false));
}
BENCHMARK(BM_WindowEmptyChain)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);

[[maybe_unused]] const bool chains = [] {
    for (const int depth : {250, 2000})
        RegisterProcessBenchmark("BM_KrzSweepChainCommand/" + std::to_string(depth), [depth] {
            return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", bench_trees::Chain(depth).string()};
        });
    return true;
}();

void BM_WindowWideDirectory(benchmark::State& state)
{
    SweepInWindow(state, bench_trees::WideTree(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_WindowWideDirectory)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
