// Sweep speed: 20,000 .KRZ files in 2,000 directories through the sweep
// window (offscreen) and through `krz sweep`, with `find ... -exec head` on
// the same tree as the yardstick; chains of 250 and 2,000 directories, whose
// times must grow in proportion to the depth; and one directory with 5,000
// and with 10,000 subdirectories, which must cost about twice as much, not
// four times.
#include "bench_dir.h"
#include "bench_trees.h"
#include "offscreen_benchmarks.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch()
{
    static const BenchDir dir("krz_sweep_bench");
    return dir.path();
}

fs::path FileTree() { return bench_trees::FileTree(Scratch()); }

fs::path WideTree(int subdirectories)
{
    const fs::path root = Scratch() / ("wide" + std::to_string(subdirectories));
    if (!fs::exists(root)) {
        for (int d = 0; d < subdirectories; ++d) {
            fs::create_directories(root / ("sub" + std::to_string(d)));
            bench_trees::AgeDirectory(root / ("sub" + std::to_string(d)));
        }
        bench_trees::AgeDirectory(root);
    }
    return root;
}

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

// Timed by the clock (UseRealTime): the process waits for its child, so its
// own CPU time says nothing and would make the run go on for many minutes.
void RunCommand(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(("failed: " + command).c_str());
}

void BM_KrzSweepCommand(benchmark::State& state)
{
    RunCommand(state, std::string(KRZ_BINARY) + " sweep '" + FileTree().string() + "' > /dev/null");
}
BENCHMARK(BM_KrzSweepCommand)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_FindHeadCommand(benchmark::State& state)
{
    RunCommand(state, "find '" + FileTree().string() + "' -iname '*.krz' -exec head -c 4096 {} + > /dev/null");
}
BENCHMARK(BM_FindHeadCommand)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// Chains of 250 and 2,000 directories, each sweep as long as the depth;
// the window's figures against krz's on the same chains.
void BM_WindowChain(benchmark::State& state)
{
    SweepInWindow(state, bench_trees::Chain(Scratch(), static_cast<int>(state.range(0))));
}
BENCHMARK(BM_WindowChain)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same chains without files: the walk alone, without the directory
// lines, each of which holds its whole path.
void BM_WindowEmptyChain(benchmark::State& state)
{
    SweepInWindow(state, bench_trees::Chain(Scratch(), static_cast<int>(state.range(0)), false));
}
BENCHMARK(BM_WindowEmptyChain)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_KrzSweepChainCommand(benchmark::State& state)
{
    RunCommand(state, std::string(KRZ_BINARY) + " sweep '" +
                          bench_trees::Chain(Scratch(), static_cast<int>(state.range(0))).string() + "' > /dev/null");
}
BENCHMARK(BM_KrzSweepChainCommand)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_WindowWideDirectory(benchmark::State& state)
{
    SweepInWindow(state, WideTree(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_WindowWideDirectory)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
