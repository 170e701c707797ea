// krz against its anchors, each run as a process on the same warm tree:
// `krz sweep` of 20,000 .KRZ files in 2,000 directories against the floor
// walker (bench/floor_walker.cpp: on every core and on two, each thread in
// a descriptor table of its own or all in one), against the bare walker on
// one thread, and against `find -exec head`; the walk alone (`--no-summary
// --no-objects`) against the floor's walk alone; both on two cores
// (taskset -c 0,1), krz with its default -j there; the same sweep with other -j,
// with the progress line and as JSON; chains of 250 and 2,000 directories,
// whose times should grow in proportion; `krz list` of 10,000 files against
// `head -c 4096` of them, and `krz list --json` against the text form.
//
// KRZ_BENCH_MILLION=1 adds the sweep and the walkers on 1,000,000 files
// (a 4 GB tree, made in a minute or two). KRZ_OLD=path adds that krz
// binary's sweep, for a before-and-after figure.
//
// `./dev bench` runs it with interleaved repetitions; compare the medians.
#include "bench_trees.h"
#include "process_benchmark.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tree = std::string (*)();

std::string FileTree() { return bench_trees::FileTree().string(); }
std::string MillionFileTree() { return bench_trees::MillionFileTree().string(); }

// Every benchmark of a sweep of `tree`, named for its `files`.
void RegisterSweeps(const std::string& files, Tree tree)
{
    const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    const std::string suffix = "/files:" + files;
    RegisterProcessBenchmark("KrzSweep" + suffix, [tree] {
        return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", tree()};
    });
    for (const std::string& threads : {cores, std::string("2")})
        for (const bool own : {true, false})
            RegisterProcessBenchmark(std::string(own ? "FloorWalkerOwnTables" : "FloorWalkerSharedTable") +
                                         "/threads:" + threads + suffix,
                                     [tree, threads, own] {
                                         std::vector<std::string> words{FLOOR_WALKER, "-j", threads, tree()};
                                         if (!own)
                                             words.insert(words.begin() + 1, "--shared-table");
                                         return words;
                                     });
    RegisterProcessBenchmark("BareWalkerOneThread" + suffix, [tree] {
        return std::vector<std::string>{FLOOR_WALKER, "--iterator", tree()};
    });
    RegisterProcessBenchmark("KrzSweepWalkOnly" + suffix, [tree] {
        return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", "--no-summary", "--no-objects", tree()};
    });
    RegisterProcessBenchmark("FloorWalkerWalkOnly/threads:" + cores + suffix, [tree, cores] {
        return std::vector<std::string>{FLOOR_WALKER, "-j", cores, "--walk-only", tree()};
    });
    // On two cores: krz with the default -j it takes there, the floor on two threads.
    RegisterProcessBenchmark("KrzSweepTwoCores" + suffix, [tree] {
        return std::vector<std::string>{"taskset", "-c", "0,1", KRZ_BINARY, "sweep", "--no-progress", tree()};
    });
    RegisterProcessBenchmark("FloorWalkerTwoCores/threads:2" + suffix, [tree] {
        return std::vector<std::string>{"taskset", "-c", "0,1", FLOOR_WALKER, "-j", "2", tree()};
    });
}

std::vector<std::string> List(std::vector<std::string> words)
{
    for (const std::string& file : bench_trees::ListFiles())
        words.push_back(file);
    return words;
}

void RegisterAll()
{
    RegisterSweeps("20000", FileTree);
    if (const char* million = std::getenv("KRZ_BENCH_MILLION"); million && std::string(million) == "1")
        RegisterSweeps("1000000", MillionFileTree);
    for (const char* jobs : {"1", "4", "8", "16"})
        RegisterProcessBenchmark(std::string("KrzSweep/jobs:") + jobs + "/files:20000", [jobs] {
            return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", "-j", jobs, FileTree()};
        });
    RegisterProcessBenchmark("KrzSweepProgress/files:20000",
                             [] { return std::vector<std::string>{KRZ_BINARY, "sweep", "--progress", FileTree()}; });
    RegisterProcessBenchmark("KrzSweepJson/files:20000",
                             [] { return std::vector<std::string>{KRZ_BINARY, "sweep", "--json", FileTree()}; });
    RegisterProcessBenchmark("FindHead/files:20000", [] {
        return std::vector<std::string>{
            "sh", "-c", "find '" + FileTree() + "' -iname '*.krz' -exec head -c 4096 {} + > /dev/null"};
    });
    for (const int depth : {250, 2000})
        RegisterProcessBenchmark("KrzSweepChain/depth:" + std::to_string(depth), [depth] {
            return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", bench_trees::Chain(depth).string()};
        });
    RegisterProcessBenchmark("KrzList/files:10000", [] { return List({KRZ_BINARY, "list"}); });
    RegisterProcessBenchmark("KrzListJson/files:10000", [] { return List({KRZ_BINARY, "list", "--json"}); });
    RegisterProcessBenchmark("HeadList/files:10000", [] { return List({"head", "-q", "-c", "4096"}); });
    if (const char* old = std::getenv("KRZ_OLD"))
        RegisterProcessBenchmark("OldKrzSweep/files:20000", [old = std::string(old)] {
            return std::vector<std::string>{old, "sweep", FileTree()};
        });
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
